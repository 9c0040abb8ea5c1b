#include "stitch/RowCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace qm {
namespace {

// Pixels of `bytes` bytes differ when any byte differs outside the ignored bits (little-endian).
std::size_t referenceCount(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, int bytes,
                           std::uint32_t ignored)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bool differs = false;
        for (int k = 0; k < bytes; ++k) {
            const std::uint8_t keep = std::uint8_t(~(ignored >> (8 * k)));
            differs |= ((a[i * bytes + k] ^ b[i * bytes + k]) & keep) != 0;
        }
        count += differs;
    }
    return count;
}

struct Layout {
    int bytes;
    std::uint32_t ignored;
};

std::size_t run(const RowCompareKernels& k, Layout l, const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    switch (l.bytes) {
    case 4: return k.differ32(a, b, n, l.ignored);
    case 3: return k.differ24(a, b, n);
    case 2: return k.differ16(a, b, n, std::uint16_t(l.ignored));
    default: return k.differ8(a, b, n);
    }
}

// Every set built into the program; a set this processor cannot run is skipped, saying so.
class RowCompareTest : public ::testing::TestWithParam<const RowCompareKernels*> {
protected:
    void SetUp() override
    {
        const auto runnable = runnableRowCompares();
        if (std::find(runnable.begin(), runnable.end(), GetParam()) == runnable.end())
            GTEST_SKIP() << "this processor cannot run the " << GetParam()->name << " counters";
    }
};

// Every length up to a few vectors, every misalignment, the second row starting anywhere in a
// 32-byte line, differences in every byte position and in the ignored bits: each set counts
// exactly the pixels that differ.
TEST_P(RowCompareTest, CountsDifferingPixelsOfEveryLayout)
{
    const RowCompareKernels& kernels = *GetParam();
    const Layout layouts[] = {{4, 0xFF000000u}, {4, 0}, {3, 0}, {2, 0x8000u}, {2, 0}, {1, 0}};
    std::mt19937 rng(7);
    for (const Layout& l : layouts) {
        for (std::size_t n = 0; n <= 140; ++n) {
            for (std::size_t misalign = 0; misalign < 4; misalign += 3) {
                for (std::size_t lead = 0; lead < 32; lead += 4) {
                    std::vector<std::uint8_t> a(n * l.bytes + misalign), b(n * l.bytes + misalign + lead);
                    for (auto& v : a) v = std::uint8_t(rng());
                    std::copy(a.begin(), a.end(), b.begin() + std::ptrdiff_t(lead));
                    const std::uint8_t* pa = a.data() + misalign;
                    std::uint8_t* pb = b.data() + lead + misalign;
                    // Flip single bits here and there, including bits that are ignored.
                    const std::size_t flips = rng() % (n + 1);
                    for (std::size_t f = 0; f < flips; ++f) {
                        const std::size_t bit = rng() % (n * l.bytes * 8 + 1);
                        if (bit < n * l.bytes * 8) pb[bit / 8] ^= std::uint8_t(1u << (bit % 8));
                    }
                    ASSERT_EQ(run(kernels, l, pa, pb, n), referenceCount(pa, pb, n, l.bytes, l.ignored))
                        << kernels.name << " bytes " << l.bytes << " ignored " << l.ignored << " n " << n << " lead " << lead;
                }
            }
        }
    }
}

// Long rows: the lane counters must not lose counts.
TEST_P(RowCompareTest, LongRowsAllEqualOrAllDifferent)
{
    const RowCompareKernels& kernels = *GetParam();
    const std::size_t n = 1u << 18;
    std::vector<std::uint8_t> a(n * 4, 0x5A), same(a), other(n * 4, 0xA5);
    for (Layout l : {Layout{4, 0}, Layout{3, 0}, Layout{2, 0}, Layout{1, 0}}) {
        const std::size_t pixels = n * 4 / std::size_t(l.bytes) - 1;
        EXPECT_EQ(run(kernels, l, a.data(), same.data(), pixels), 0u) << kernels.name << " " << l.bytes;
        EXPECT_EQ(run(kernels, l, a.data(), other.data(), pixels), pixels) << kernels.name << " " << l.bytes;
    }
}

// The set the program runs must be one of them, and the widest this processor offers.
TEST(RowCompareChoice, TheFastestIsTheLastRunnableSet)
{
    const auto runnable = runnableRowCompares();
    EXPECT_EQ(&fastestRowCompare(), runnable.back());
    for (const RowCompareKernels* set : runnable) {
        const auto built = builtRowCompares();
        EXPECT_NE(std::find(built.begin(), built.end(), set), built.end()) << set->name;
    }
}

INSTANTIATE_TEST_SUITE_P(AllBuilt, RowCompareTest, ::testing::ValuesIn(builtRowCompares()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace qm
