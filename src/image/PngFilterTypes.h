#pragma once

#include <cstdint>
#include <cstdlib>

namespace qm {

// The filter types a PNG row starts with.
enum PngFilterType : std::uint8_t { PngFilterNone = 0, PngFilterSub = 1, PngFilterUp = 2, PngFilterAverage = 3, PngFilterPaeth = 4 };

// The Paeth predictor of a byte from its neighbours: a on the left, b above, c above on the left.
inline int pngPaeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

}  // namespace qm
