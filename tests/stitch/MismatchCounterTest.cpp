#include "stitch/MismatchCounter.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qm {
namespace {

using test::noiseBitmap;

constexpr Color Grey = 0x00808080u;
constexpr Color Red = 0x00FF0000u;

Bitmap filled(int width, int height, Color color, PixelFormat format = PixelFormat::Bit32)
{
    Bitmap b(width, height, format);
    b.fill(color);
    return b;
}

GridLayout steps(int horz, int vert)
{
    GridLayout layout;
    layout.horzStep = horz;
    layout.vertStep = vert;
    return layout;
}

// The count read pixel by pixel, in the order and with the stop the search uses.
std::int64_t countPixelByPixel(const Bitmap& picture, const Bitmap& clip, StripSize strip, Point at,
                               std::int64_t aErrors)
{
    std::int64_t count = 0;
    for (std::int64_t x = std::max<std::int64_t>(0, -at.x); x <= strip.width - 6; ++x)
        for (std::int64_t y = std::max<std::int64_t>(0, -at.y); y <= strip.height - 6; ++y)
            if (clip.pixel(int(x), int(y)) != picture.pixel(int(at.x + x), int(at.y + y)) && ++count > aErrors)
                return count;
    return count;
}

// Strip sizes and the columns and rows they compare: one Clip pixel differs from the
// Picture, and it counts exactly when it lies in the compared range.
TEST(OverlapStrip, SizesAndComparedRanges)
{
    struct Case {
        const char* what;
        int hCnt, horzStep, vertStep, dx, dy;
        StripSize strip;
        Point at;      // Clip position
        Point marker;  // the differing Clip pixel
        int counted;
    };
    const Case cases[] = {
        {"row: last compared column and row", 1, 400, 300, 0, 0, {240, 480}, {400, 0}, {234, 474}, 1},
        {"row: margin column", 1, 400, 300, 0, 0, {240, 480}, {400, 0}, {235, 0}, 0},
        {"row: margin row", 1, 400, 300, 0, 0, {240, 480}, {400, 0}, {0, 475}, 0},
        {"row: beyond the strip", 1, 400, 300, 0, 0, {240, 480}, {400, 0}, {300, 10}, 0},
        {"row: dx -4 narrows", 1, 400, 300, -4, 3, {236, 480}, {396, 3}, {230, 0}, 1},
        {"row: dx -4 margin", 1, 400, 300, -4, 3, {236, 480}, {396, 3}, {231, 0}, 0},
        {"row: dx 3 shortens", 1, 400, 300, 3, -2, {240, 477}, {403, 0}, {0, 471}, 1},
        {"row: dx 3 margin", 1, 400, 300, 3, -2, {240, 477}, {403, 0}, {0, 472}, 0},
        {"row: dy plays no part", 1, 400, 300, 0, -4, {240, 480}, {400, 0}, {234, 474}, 1},
        {"column: last compared", 0, 400, 300, 0, 0, {640, 180}, {0, 300}, {634, 174}, 1},
        {"column: margin column", 0, 400, 300, 0, 0, {640, 180}, {0, 300}, {635, 0}, 0},
        {"column: margin row", 0, 400, 300, 0, 0, {640, 180}, {0, 300}, {0, 175}, 0},
        {"column: dy -2", 0, 400, 300, 4, -2, {640, 178}, {4, 298}, {0, 172}, 1},
        {"column: dy -2 margin", 0, 400, 300, 4, -2, {640, 178}, {4, 298}, {0, 173}, 0},
        {"negative x skipped", 1, 400, 300, 0, 0, {240, 480}, {-3, 0}, {2, 5}, 0},
        {"first column at Picture x 0", 1, 400, 300, 0, 0, {240, 480}, {-3, 0}, {3, 5}, 1},
        {"negative y skipped", 0, 400, 300, 0, 0, {640, 180}, {0, -2}, {5, 1}, 0},
        {"first row at Picture y 0", 0, 400, 300, 0, 0, {640, 180}, {0, -2}, {5, 2}, 1},
    };
    const Bitmap picture = filled(1100, 800, Grey);
    for (const Case& c : cases) {
        const StripSize strip = OverlapStrip(c.hCnt, 640, 480, steps(c.horzStep, c.vertStep), c.dx, c.dy);
        EXPECT_EQ(strip, c.strip) << c.what;
        Bitmap clip = filled(640, 480, Grey);
        clip.setPixel(c.marker.x, c.marker.y, Red);
        EXPECT_EQ(CountMismatches(picture, clip, strip, c.at, 1000000), c.counted) << c.what;
    }
}

// An overlap of 5 pixels or less compares nothing, however different the images.
TEST(OverlapStrip, OverlapWithinTheMarginComparesNothing)
{
    const Bitmap picture = noiseBitmap(700, 500, 1);
    const Bitmap clip = noiseBitmap(640, 480, 2);
    for (int step : {635, 640, 700}) {
        const StripSize strip = OverlapStrip(1, 640, 480, steps(step, 300), 0, 0);
        EXPECT_EQ(CountMismatches(picture, clip, strip, {step, 0}, 1000000), 0) << step;
    }
    EXPECT_EQ(CountMismatches(picture, clip, OverlapStrip(0, 640, 480, steps(400, 475), 0, 0), {0, 475}, 1000000), 0);
}

// Positions outside either image read as a colour equal only to itself.
TEST(CountMismatches, InvalidColourOnEitherSide)
{
    const Bitmap picture = filled(100, 100, Grey);
    const Bitmap clip = filled(50, 50, Grey);
    // Beyond the Picture's right edge: 25 of the 45 compared columns have no Picture pixel.
    EXPECT_EQ(CountMismatches(picture, clip, {50, 50}, {80, 0}, 1000000), 25 * 45);
    // A strip taller than the Clip (a negative step): rows 50 to 64 have no Clip pixel but
    // a Picture pixel in the first 45 columns ...
    EXPECT_EQ(CountMismatches(picture, clip, {50, 70}, {0, 0}, 1000000), 15 * 45);
    // ... and below the Picture too, both read invalid and match.
    EXPECT_EQ(CountMismatches(picture, clip, {50, 70}, {0, 50}, 1000000), 0);
    // A huge strip: only where one image has a pixel and the other has not do pairs differ
    // (50 columns of the first 50 rows, 100 columns of the next 50); below both, nothing.
    EXPECT_EQ(CountMismatches(picture, clip, {2000000000, 2000000000}, {0, 0}, 1000000), 50 * 50 + 50 * 100);
}

TEST(CountMismatches, StopsOnceTheCountExceedsTheLimit)
{
    const Bitmap picture = filled(400, 400, Grey);
    struct Case {
        int differing;
        std::int64_t aErrors;
        std::int64_t expected;
    };
    for (const Case c : {Case{37, 50, 37}, Case{1000, 50, 51}, Case{51, 50, 51}, Case{50, 50, 50},
                         Case{0, -3, 0}, Case{5, -3, 1}, Case{5, 0, 1}}) {
        Bitmap clip = filled(100, 100, Grey);
        for (int i = 0; i < c.differing; ++i) clip.setPixel(i % 90, i / 90, Red);
        EXPECT_EQ(CountMismatches(picture, clip, {100, 100}, {10, 10}, c.aErrors), c.expected)
            << c.differing << " differing, limit " << c.aErrors;
    }
}

// Flips random bits of the raw pixels, including bits the colour does not use.
void disturb(Bitmap& b, std::mt19937& rng, int flips)
{
    for (int i = 0; i < flips; ++i) {
        const int y = int(rng() % unsigned(b.height()));
        const std::size_t byte = rng() % b.bytesPerLine();
        b.row(y)[byte] ^= std::uint8_t(1u << (rng() % 8));
    }
}

void fillRaw(Bitmap& b, std::mt19937& rng)
{
    for (int y = 0; y < b.height(); ++y)
        for (std::size_t i = 0; i < b.bytesPerLine(); ++i) b.row(y)[i] = std::uint8_t(rng());
}

// A palette with repeated colours and fewer than 256 entries: equal colours from unequal
// indices, and indices past the end (which read black).
std::vector<Color> awkwardPalette()
{
    std::vector<Color> palette;
    for (int i = 0; i < 200; ++i) palette.push_back(rgb(i % 7 * 40, i % 5 * 60, 0));
    return palette;
}

// Every pairing of the Picture's and the Clip's pixel formats, with palettes and raw bits
// of every kind, at positions reaching past every edge: the count equals the pixel-by-pixel
// reading, with each set of row counters.
TEST(CountMismatches, EqualsPixelByPixelReadingForEveryFormatPair)
{
    const PixelFormat formats[] = {PixelFormat::Device, PixelFormat::Bit1,  PixelFormat::Bit4,  PixelFormat::Bit8,
                                   PixelFormat::Bit15,  PixelFormat::Bit16, PixelFormat::Bit24, PixelFormat::Bit32};
    std::mt19937 rng(11);
    for (const RowCompareKernels* kernels : runnableRowCompares()) {
        MismatchCounter counter(*kernels);
        for (PixelFormat pf : formats) {
            for (PixelFormat cf : formats) {
                for (int trial = 0; trial < 12; ++trial) {
                    std::vector<Color> palette;
                    if (pf == PixelFormat::Bit8 && trial % 3 == 1) palette = awkwardPalette();
                    Bitmap picture(int(rng() % 70) + 1, int(rng() % 50) + 1, pf, palette);
                    fillRaw(picture, rng);
                    const int cw = int(rng() % 60) + 1, ch = int(rng() % 40) + 1;
                    const Point at{int(rng() % 90) - 20, int(rng() % 70) - 20};
                    // The Clip starts as the Picture under it, so that most pixels match.
                    Bitmap clip = picture.converted(cf, cf == pf ? picture.palette() : std::vector<Color>{});
                    clip.resize(cw, ch);
                    clip.copyRect(picture, {at.x, at.y, at.x + cw, at.y + ch}, 0, 0);
                    disturb(clip, rng, int(rng() % 20));
                    const StripSize strip{cw + std::int64_t(rng() % 30) - 10, ch + std::int64_t(rng() % 30) - 10};
                    const std::int64_t aErrors = trial % 4 == 0 ? 3 : 1000000;
                    ASSERT_EQ(counter.count(picture, clip, strip, at, aErrors),
                              countPixelByPixel(picture, clip, strip, at, aErrors))
                        << kernels->name << " picture format " << int(pf) << " clip format " << int(cf) << " trial "
                        << trial;
                }
            }
        }
    }
}

// Same-format 8-bit bitmaps compare colours, not indices, when the palette repeats colours.
TEST(CountMismatches, IndexedPixelsCompareTheirColours)
{
    std::vector<Color> palette(256, Black);
    palette[1] = Red;
    palette[2] = Red;  // a second index for the same colour
    Bitmap picture(40, 40, PixelFormat::Bit8, palette), clip(40, 40, PixelFormat::Bit8, palette);
    std::fill(picture.row(0), picture.row(0) + 40, std::uint8_t(1));
    std::fill(clip.row(0), clip.row(0) + 40, std::uint8_t(2));
    EXPECT_EQ(CountMismatches(picture, clip, {40, 40}, {0, 0}, 1000), 0);
    clip.row(0)[3] = 0;
    EXPECT_EQ(CountMismatches(picture, clip, {40, 40}, {0, 0}, 1000), 1);
}

}  // namespace
}  // namespace qm
