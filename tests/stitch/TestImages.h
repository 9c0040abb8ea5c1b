#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <random>

namespace qm::test {

// A bitmap of colours drawn from the seed, so that no two placements of it look alike.
inline Bitmap noiseBitmap(int width, int height, unsigned seed, PixelFormat format = PixelFormat::Bit32)
{
    Bitmap b(width, height, PixelFormat::Bit32);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b.setPixel(x, y, rng() & 0xFFFFFFu);
    if (format != PixelFormat::Bit32) b.convertTo(format);
    return b;
}

// The part of src from (x, y), width x height.
inline Bitmap cut(const Bitmap& src, int x, int y, int width, int height)
{
    Bitmap part(width, height, src.format(), src.palette());
    part.copyRect(src, {x, y, x + width, y + height}, 0, 0);
    return part;
}

// Same size and the same colour at every pixel, whatever the formats.
inline bool sameColors(const Bitmap& a, const Bitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

}  // namespace qm::test
