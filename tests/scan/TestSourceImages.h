#pragma once

// The pictures the test data source sends, for the source and the tests that check them: the
// flatbed sends a packed DIB, the camera a TIFF file, as the TWAIN Working Group's Linux
// sample source does.

#include <cstdint>

namespace testsource {

enum Variant { Flatbed = 0, Camera = 1 };

constexpr int width(int variant) { return variant == Flatbed ? 37 : 29; }
constexpr int height(int variant) { return variant == Flatbed ? 23 : 17; }

// 0x00RRGGBB of the pixel at (x, y), top row 0.
constexpr std::uint32_t pixel(int variant, int x, int y)
{
    const unsigned r = variant == Flatbed ? x * 7 : 255 - x * 5;
    const unsigned g = variant == Flatbed ? y * 11 : y * 9;
    const unsigned b = variant == Flatbed ? (x + y) * 3 : (x * y) & 0xFF;
    return ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

}  // namespace testsource
