/*
 * Checks the five turns and mirrorings of a bitmap against a slow but simple model. Patterned
 * bitmaps give pixels position-dependent bytes, destination states where a pixel must go, and
 * misplaced compares the raw bytes of source and result pixel by pixel. Most tests keep a copy
 * first, since RotateBitmap changes its argument in place, and then run over tables of formats,
 * modes and sizes. The rest cover storage, palettes, empty bitmaps and refused input.
 */
#include "editing/RotateBitmap.h"

#include "core/CommandError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qm;

namespace {

// The formats whose pixels fill whole bytes; the smaller ones are refused and have their own test.
const PixelFormat kByteFormats[] = {PixelFormat::Bit8, PixelFormat::Bit15, PixelFormat::Bit16,
                                    PixelFormat::Bit24, PixelFormat::Bit32, PixelFormat::Device};
const RotateMode kModes[] = {RotateMode::RotateCw90, RotateMode::Rotate180, RotateMode::RotateCcw90,
                             RotateMode::FlipVertical, RotateMode::MirrorHorizontal};

// Formats below 8 bits would give 0 here, so raw and patterned are meant for kByteFormats only.
int bytesPerPixel(const Bitmap& b) { return b.bitsPerPixel() / 8; }

// The raw bytes of one pixel, as a number.
std::uint32_t raw(const Bitmap& b, int x, int y)
{
    // Starts at 0 because a pixel may fill only part of the four bytes; the rest must not differ
    // between two reads.
    std::uint32_t v = 0;
    std::memcpy(&v, b.row(y) + std::size_t(x) * bytesPerPixel(b), std::size_t(bytesPerPixel(b)));
    return v;
}

// Every byte of every pixel gets a value from its position, so that a pixel moved whole, a
// pixel with its bytes shuffled and a pixel from elsewhere all read differently (8-bit
// values repeat every 256 pixels, far apart).
Bitmap patterned(int width, int height, PixelFormat format)
{
    Bitmap b(width, height, format);
    const int c = bytesPerPixel(b);
    // The sum wraps to a byte. Byte 1 of pixel (2, 1) is 31 + 14 + 101 + 1 = 147.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < c; ++i) b.row(y)[std::size_t(x) * c + i] = std::uint8_t(y * 31 + x * 7 + i * 101 + 1);
    return b;
}

// Serves as a position and, in kSizes, as a width and height.
struct Place {
    int x, y;
};

// Where a pixel of a width x height source goes, as the menu's transforms are defined.
Place destination(RotateMode mode, int width, int height, int x, int y)
{
    // For a 5 x 3 source, the pixel at (0, 0) goes to (2, 0) when turned clockwise and to (0, 4)
    // when turned the other way, both in a 3 x 5 result.
    switch (mode) {
    case RotateMode::RotateCw90: return {height - 1 - y, x};
    case RotateMode::Rotate180: return {width - 1 - x, height - 1 - y};
    case RotateMode::RotateCcw90: return {y, width - 1 - x};
    case RotateMode::FlipVertical: return {x, height - 1 - y};
    case RotateMode::MirrorHorizontal: return {width - 1 - x, y};
    }
    return {x, y};
}

bool quarter(RotateMode mode) { return mode == RotateMode::RotateCw90 || mode == RotateMode::RotateCcw90; }

// Empty when every pixel of before sits in after where the mode puts it; else the first miss.
std::string misplaced(const Bitmap& before, const Bitmap& after, RotateMode mode)
{
    const int w = before.width(), h = before.height();
    // The size comes first: a quarter turn swaps width and height, and with the wrong size the
    // lookups below could read outside the result.
    if (after.width() != (quarter(mode) ? h : w) || after.height() != (quarter(mode) ? w : h))
        return "size " + std::to_string(after.width()) + "x" + std::to_string(after.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Place d = destination(mode, w, h, x, y);
            // Compares stored bytes instead of colours, so palette indices and unused bits count
            // too, while row padding is left out.
            if (raw(after, d.x, d.y) != raw(before, x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    return {};
}

// Format and mode appear as their enum numbers.
std::string describe(PixelFormat format, RotateMode mode, int w, int h)
{
    return "format " + std::to_string(int(format)) + " mode " + std::to_string(int(mode)) + " size " +
           std::to_string(w) + "x" + std::to_string(h);
}

// Odd widths give padded rows; 70 x 67 leaves ragged blocks of every size (4, 8 and 16
// pixels); 151 x 133 also crosses the edges of the 128-pixel tiles both ways.
const Place kSizes[] = {{5, 3}, {3, 5}, {1, 7}, {7, 1}, {70, 67}, {151, 133}};

}  // namespace

TEST(RotateBitmap, EveryPixelLandsWhereTheModeSays)
{
    for (PixelFormat format : kByteFormats)
        for (RotateMode mode : kModes)
            for (Place size : kSizes) {
                const Bitmap before = patterned(size.x, size.y, format);
                Bitmap after = before;
                RotateBitmap(after, mode);
                EXPECT_EQ(misplaced(before, after, mode), "") << describe(format, mode, size.x, size.y);
                EXPECT_EQ(after.format(), format);
            }
}

TEST(RotateBitmap, ReadsRowsThroughTheirStoredLength)
{
    // A bitmap with spare room for growth has rows longer than its pixels need.
    for (PixelFormat format : kByteFormats)
        for (RotateMode mode : kModes) {
            Bitmap before = patterned(9, 6, format);
            Bitmap after = before;
            // Makes the rows of this copy longer while its picture stays 9 x 6. Code that worked
            // out row positions from the width would now read the wrong bytes.
            after.reserve(40, 30);
            // Without this extra length the test would prove nothing, so it stops here.
            ASSERT_GT(after.stride(), after.bytesPerLine());
            RotateBitmap(after, mode);
            EXPECT_EQ(misplaced(before, after, mode), "") << describe(format, mode, 9, 6);
        }
}

TEST(RotateBitmap, TurnsUndoEachOther)
{
    for (PixelFormat format : kByteFormats)
        for (Place size : {Place{5, 3}, Place{70, 67}}) {
            const Bitmap original = patterned(size.x, size.y, format);
            const std::string what = describe(format, RotateMode::RotateCw90, size.x, size.y);

            Bitmap b = original;
            RotateBitmap(b, RotateMode::RotateCw90);
            RotateBitmap(b, RotateMode::RotateCcw90);
            EXPECT_TRUE(b.samePixels(original)) << "90 then -90, " << what;

            // Carries on from b, which the two opposite turns have just brought back to the
            // original.
            for (int i = 0; i < 4; ++i) RotateBitmap(b, RotateMode::RotateCw90);
            EXPECT_TRUE(b.samePixels(original)) << "four times 90, " << what;

            Bitmap half = original;
            RotateBitmap(half, RotateMode::Rotate180);
            Bitmap flipMirror = original;
            RotateBitmap(flipMirror, RotateMode::FlipVertical);
            RotateBitmap(flipMirror, RotateMode::MirrorHorizontal);
            // Flipping takes (x, y) to (x, h - 1 - y), and mirroring then gives (w - 1 - x, h - 1
            // - y), the same place as the half turn.
            EXPECT_TRUE(half.samePixels(flipMirror)) << "180 against flip then mirror, " << what;
        }
}

TEST(RotateBitmap, OnePixelStaysAsItIs)
{
    for (PixelFormat format : kByteFormats)
        for (RotateMode mode : kModes) {
            const Bitmap original = patterned(1, 1, format);
            Bitmap b = original;
            RotateBitmap(b, mode);
            // Even a quarter turn, which swaps the sides, must leave 1 x 1.
            EXPECT_EQ(b.width(), 1);
            EXPECT_EQ(b.height(), 1);
            EXPECT_EQ(raw(b, 0, 0), raw(original, 0, 0)) << describe(format, mode, 1, 1);
        }
}

TEST(RotateBitmap, HalfTurnFlipAndMirrorWorkWhereThePixelsAre)
{
    for (PixelFormat format : kByteFormats)
        for (RotateMode mode : {RotateMode::Rotate180, RotateMode::FlipVertical, RotateMode::MirrorHorizontal}) {
            Bitmap b = patterned(6, 5, format);
            // The address of the first row tells whether the pixels stayed in their buffer.
            // Quarter turns are not in the list, as they change the shape.
            const std::uint8_t* storage = b.row(0);
            RotateBitmap(b, mode);
            EXPECT_EQ(b.row(0), storage) << describe(format, mode, 6, 5);
        }
}

TEST(RotateBitmap, PaletteStaysAndOnlyIndicesMove)
{
    std::vector<Color> palette;
    for (unsigned i = 0; i < 256; ++i) palette.push_back(rgb(i, 255 - i, i / 2));
    for (RotateMode mode : kModes) {
        Bitmap before(5, 3, PixelFormat::Bit8, palette);
        // Gives the 15 pixels the indices 0 to 14, so each can be told from the others.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) before.row(y)[x] = std::uint8_t(y * 5 + x);
        Bitmap after = before;
        RotateBitmap(after, mode);
        EXPECT_EQ(after.palette(), palette) << int(mode);
        EXPECT_EQ(misplaced(before, after, mode), "") << int(mode);
    }
}

TEST(RotateBitmap, ResultsWiderThan32767PixelsTurnCorrectly)
{
    for (PixelFormat format : {PixelFormat::Bit8, PixelFormat::Bit32})
        for (RotateMode mode : {RotateMode::RotateCw90, RotateMode::RotateCcw90}) {
            // Turned, this is 40000 pixels wide and 3 high, more than a signed 16-bit coordinate
            // can hold. The two formats have pixels of one and of four bytes.
            const Bitmap before = patterned(3, 40000, format);
            Bitmap after = before;
            RotateBitmap(after, mode);
            EXPECT_EQ(misplaced(before, after, mode), "") << describe(format, mode, 3, 40000);
        }
}

TEST(RotateBitmap, BitmapsWithoutPixelsStayEmpty)
{
    for (RotateMode mode : kModes) {
        Bitmap b(0, 4, PixelFormat::Bit24);
        RotateBitmap(b, mode);
        // The sides are swapped even though there is nothing to move: 0 x 4 becomes 4 x 0.
        EXPECT_EQ(b.width(), quarter(mode) ? 4 : 0) << int(mode);
        EXPECT_EQ(b.height(), quarter(mode) ? 0 : 4) << int(mode);
    }
}

TEST(RotateBitmap, RefusesPixelsSmallerThanAByteAndLeavesThemAlone)
{
    for (PixelFormat format : {PixelFormat::Bit1, PixelFormat::Bit4})
        for (RotateMode mode : kModes) {
            Bitmap b(5, 3, format);
            // Each mode would move the pixel at (0, 0); the half turn, for example, would take it
            // to (4, 2).
            b.setPixel(0, 0, Black);
            b.setPixel(4, 1, Black);
            const Bitmap original = b;
            // Caught by hand because the message is checked as well as the type.
            try {
                RotateBitmap(b, mode);
                ADD_FAILURE() << "no error for format " << int(format);
            } catch (const CommandError& e) {
                EXPECT_STREQ(e.what(), "Unsupported pixel format!");
            }
            // The refusal must come before any change to the bitmap.
            EXPECT_TRUE(b.samePixels(original)) << describe(format, mode, 5, 3);
        }
}

TEST(TurnQuarterInto, RefusesATargetOfTheWrongShape)
{
    const Bitmap src = patterned(5, 3, PixelFormat::Bit32);
    // A quarter turn of 5 x 3 needs a 3 x 5 target of the same format. This one has the source's
    // shape; the next has the right shape but another pixel size.
    Bitmap unturned(5, 3, PixelFormat::Bit32);
    Bitmap otherDepth(3, 5, PixelFormat::Bit24);
    EXPECT_THROW(turnQuarterInto(src, unturned, true), std::invalid_argument);
    EXPECT_THROW(turnQuarterInto(src, otherDepth, true), std::invalid_argument);
}
