#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <algorithm>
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

// A page of a document as a screen shows it: white margins all round and between the lines,
// lines of dark "words" of random glyph pixels, a table whose rows repeat one row exactly, and
// a plain coloured box. Apart from the plain parts and the table, no two places look alike.
inline Bitmap documentBitmap(int width, int height, unsigned seed, PixelFormat format = PixelFormat::Bit32)
{
    Bitmap b(width, height, PixelFormat::Bit32);
    b.fill(White);
    std::mt19937 rng(seed);
    constexpr int Margin = 24, LineHeight = 14, GlyphHeight = 9;
    const int tableTop = height / 3, tableRows = 6, tableRowHeight = 18;
    const int tableBottom = tableTop + tableRows * tableRowHeight;
    auto glyphs = [&](int x0, int x1, int y0) {
        for (int y = y0; y < y0 + GlyphHeight && y < height; ++y)
            for (int x = x0; x < x1; ++x)
                if (rng() % 3 == 0) b.setPixel(x, y, rgb(rng() % 80, rng() % 80, rng() % 120));
    };
    for (int y = Margin; y + LineHeight < height - Margin; y += LineHeight) {
        if (y + LineHeight > tableTop && y < tableBottom) continue;
        for (int x = Margin; x < width - Margin;) {
            const int word = 12 + int(rng() % 50);
            glyphs(x, std::min(x + word, width - Margin), y);
            x += word + 6 + int(rng() % 10);
        }
    }
    // The table: one row of cells, then the same row again and again.
    for (int x = Margin; x < width - Margin; x += 60) glyphs(x + 4, std::min(x + 40, width - Margin), tableTop + 4);
    for (int x = Margin; x < width - Margin; ++x) b.setPixel(x, tableTop, rgb(90, 90, 90));
    for (int r = 1; r < tableRows; ++r)
        b.copyRect(b, {0, tableTop, width, tableTop + tableRowHeight}, 0, tableTop + r * tableRowHeight);
    // A plain box.
    for (int y = height / 2 + 40; y < std::min(height / 2 + 110, height); ++y)
        for (int x = width / 4; x < width / 4 + 90 && x < width; ++x) b.setPixel(x, y, rgb(170, 200, 240));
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
