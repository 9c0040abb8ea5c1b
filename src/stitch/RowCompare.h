#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

// Counters of unequal pixels between two rows of raw pixels of the same layout. Each one
// returns how many of the n pixels differ. Several sets exist, one per instruction set;
// they all give the same counts.
struct RowCompareKernels {
    const char* name;
    // 4-byte pixels; bits set in ignoredBits take no part in the comparison.
    std::size_t (*differ32)(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint32_t ignoredBits);
    // 3-byte pixels.
    std::size_t (*differ24)(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);
    // 2-byte pixels; bits set in ignoredBits take no part.
    std::size_t (*differ16)(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint16_t ignoredBits);
    // 1-byte pixels.
    std::size_t (*differ8)(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);
};

// Plain C++ for any processor.
const RowCompareKernels& portableRowCompare();
// The widest vectors this processor offers, chosen once at run time.
const RowCompareKernels& fastestRowCompare();
// Every set that can run on this processor, the portable one first.
std::vector<const RowCompareKernels*> runnableRowCompares();
// Every set built into the program, whether this processor can run it or not.
std::vector<const RowCompareKernels*> builtRowCompares();

}  // namespace qm
