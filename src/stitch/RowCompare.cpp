/*
 * Counts unequal pixels one by one, with a loop for each pixel size, and offers the loops as one
 * table of function pointers. The vector counters also call them for the pixels left at a row's
 * end.
 */
#include "stitch/RowCompare.h"

#include <cstring>

namespace qm {

namespace {

// Copied bytewise because a pixel's address need not be a multiple of 4.
std::uint32_t load32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::size_t differ32Portable(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint32_t ignoredBits)
{
    const std::uint32_t keep = ~ignoredBits;
    std::size_t count = 0;
    // With 0xFF000000 ignored, 0x01AABBCC and 0x02AABBCC differ by 0x03000000, which the mask
    // clears: equal.
    for (std::size_t i = 0; i < n; ++i) count += ((load32(a + 4 * i) ^ load32(b + 4 * i)) & keep) != 0;
    return count;
}

std::size_t differ24Portable(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::size_t count = 0;
    // Joined by |, three unequal bytes still add 1, not 3.
    for (std::size_t i = 0; i < n; ++i, a += 3, b += 3) count += (a[0] != b[0]) | (a[1] != b[1]) | (a[2] != b[2]);
    return count;
}

std::size_t differ16Portable(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint16_t ignoredBits)
{
    const unsigned keep = ~unsigned(ignoredBits) & 0xFFFFu;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i, a += 2, b += 2) {
        const unsigned va = unsigned(a[0]) | (unsigned(a[1]) << 8);
        const unsigned vb = unsigned(b[0]) | (unsigned(b[1]) << 8);
        count += ((va ^ vb) & keep) != 0;
    }
    return count;
}

std::size_t differ8Portable(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += a[i] != b[i];
    return count;
}

}  // namespace

const RowCompareKernels& portableRowCompare()
{
    // Order matters: differ24 and differ8 share a signature, so swapping them would still compile.
    static const RowCompareKernels kernels{"portable", differ32Portable, differ24Portable, differ16Portable,
                                           differ8Portable};
    return kernels;
}

}  // namespace qm
