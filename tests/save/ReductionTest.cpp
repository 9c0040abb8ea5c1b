/*
 * Checks how pictures are reduced to 8-bit palettes, from the fixed tables and the quantizer to
 * the lookup and row-reading helpers beneath them. Synthetic pictures go through reduceColors or
 * convertTo8BitHalftone, and expectNearestEverywhere compares the result pixel by pixel with a
 * plain search of the resulting palette. Where colours must survive exactly, test::sameColors is
 * used instead, so palette order does not matter. The last tests cover the colour map optimizer
 * and GifImage, which keeps its reduction setting apart from its content.
 */
#include "image/ColorReduction.h"
#include "image/GifImage.h"
#include "image/NearestColor.h"
#include "image/Palettes.h"
#include "image/RowColors.h"
#include "core/CommandError.h"

#include "FileDecoding.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace qm {
namespace {

// A 24-bit picture of known colours: on-palette and off-palette flat patches, so a
// dithering reduction would show as mixed indices inside a patch.
Bitmap knownColorsPicture()
{
    const std::vector<Color> colors = {rgb(0, 0, 0),     rgb(255, 255, 255), rgb(200, 30, 30), rgb(30, 200, 30),
                                       rgb(20, 20, 210), rgb(128, 128, 128), rgb(250, 240, 10), rgb(100, 60, 20),
                                       rgb(10, 190, 200), rgb(77, 77, 80),   rgb(166, 202, 240), rgb(190, 120, 230)};
    // The twelve colours become vertical stripes four pixels wide, so the picture is 48 by 6 and x
    // = 13 falls in colors[3].
    Bitmap picture(12 * 4, 6, PixelFormat::Bit24);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, colors[std::size_t(x / 4)]);
    return picture;
}

// Many distinct colours: a two-way gradient.
Bitmap gradientPicture(int w, int h, PixelFormat format = PixelFormat::Bit32)
{
    // Dividing by w - 1 and h - 1 takes the last column and row to exactly 255, and needs both
    // sizes to be at least 2.
    Bitmap picture(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture.setPixel(x, y, rgb(unsigned(x * 255 / (w - 1)), unsigned(y * 255 / (h - 1)), unsigned((x + y) % 256)));
    return picture;
}

// Every pixel of the reduced image is the colour nearest to the original among its palette.
void expectNearestEverywhere(const Bitmap& original, const Bitmap& reduced)
{
    // A failed assertion here returns from this helper only, and the calling test goes on.
    ASSERT_EQ(reduced.format(), PixelFormat::Bit8);
    ASSERT_EQ(reduced.width(), original.width());
    ASSERT_EQ(reduced.height(), original.height());
    const auto& palette = reduced.palette();
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x) {
            // Colours are compared rather than indices, so duplicate palette entries cannot cause
            // a false failure.
            const Color want = palette[std::size_t(nearestPaletteIndex(palette, original.pixel(x, y)))];
            ASSERT_EQ(reduced.pixel(x, y), want) << "at " << x << "," << y;
        }
}

struct FixedCase {
    Reduction reduction;
    std::vector<Color> palette;
};

TEST(ColorReduction, FixedPalettesMapEveryPixelToItsNearestColour)
{
    const std::vector<FixedCase> cases = {
        {Reduction::SystemColors, systemPalette20()}, {Reduction::Halftone, halftonePalette256()},
        {Reduction::FourGreys, {rgb(0, 0, 0), rgb(128, 128, 128), rgb(192, 192, 192), rgb(255, 255, 255)}},
        {Reduction::BlackWhite, {Black, White}},      {Reduction::Greys256, greysPalette256()},
        {Reduction::Cube216, cubePalette216()},
    };
    const Bitmap picture = knownColorsPicture();
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.reduction));
        const Bitmap reduced = reduceColors(picture, c.reduction);
        EXPECT_EQ(reduced.palette(), c.palette);
        expectNearestEverywhere(picture, reduced);
    }
}

TEST(ColorReduction, OwnColoursAreKeptExactlyUpTo256)
{
    const Bitmap picture = knownColorsPicture();
    const Bitmap reduced = reduceColors(picture, Reduction::OwnColors);
    EXPECT_EQ(reduced.palette().size(), 12u);
    EXPECT_TRUE(test::sameColors(picture, reduced));

    // Both rows hold the same 256 colours. That redundancy lets one pixel change below without a
    // colour disappearing.
    Bitmap exactly256(256, 2, PixelFormat::Bit24);
    for (int x = 0; x < 256; ++x) exactly256.setPixel(x, 0, rgb(unsigned(x), 7, 9)), exactly256.setPixel(x, 1, rgb(unsigned(x), 7, 9));
    EXPECT_TRUE(test::sameColors(exactly256, reduceColors(exactly256, Reduction::OwnColors)));

    Bitmap tooMany = exactly256;
    // The old colour of this column survives in row 0, so the new one is the 257th and no longer
    // fits.
    tooMany.setPixel(0, 1, rgb(1, 2, 3));
    EXPECT_THROW(reduceColors(tooMany, Reduction::OwnColors), CommandError);
}

TEST(ColorReduction, QuantizingChoosesAtMost256ColoursAndMapsToTheNearest)
{
    const Bitmap picture = gradientPicture(200, 120);
    const Bitmap reduced = reduceColors(picture, Reduction::Quantize);
    EXPECT_LE(reduced.palette().size(), 256u);
    EXPECT_GT(reduced.palette().size(), 200u);  // a gradient uses what it may
    expectNearestEverywhere(picture, reduced);

    // Few colours come through unchanged.
    const Bitmap few = knownColorsPicture();
    EXPECT_TRUE(test::sameColors(few, reduceColors(few, Reduction::Quantize)));
    // Also in a picture large enough for its colours to be counted in a table of all colours.
    Bitmap large(2048, 2048, PixelFormat::Bit32);
    // The 48 by 6 stripes are tiled over about four million pixels and shift by one column every
    // three rows; the modulo keeps the source coordinates inside the small picture.
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x) large.setPixel(x, y, few.pixel((x + y / 3) % few.width(), y % few.height()));
    EXPECT_TRUE(test::sameColors(large, reduceColors(large, Reduction::Quantize)));
}

TEST(ColorReduction, QuantizingWithSystemColoursKeepsThemAtBothEnds)
{
    const Bitmap picture = gradientPicture(200, 120, PixelFormat::Bit24);
    const Bitmap reduced = reduceColors(picture, Reduction::QuantizeWithSystem);
    const auto& palette = reduced.palette();
    const auto system = systemPalette20();
    // These two bounds come first because the comparisons below step ten entries in from either
    // end of the palette.
    ASSERT_LE(palette.size(), 256u);
    ASSERT_GT(palette.size(), 20u);
    // The twenty system colours are split, ten at the front and ten at the back, which leaves up
    // to 236 places between them for chosen colours.
    EXPECT_TRUE(std::equal(system.begin(), system.begin() + 10, palette.begin()));
    EXPECT_TRUE(std::equal(system.begin() + 10, system.end(), palette.end() - 10));
    expectNearestEverywhere(picture, reduced);
}

TEST(ColorReduction, IndexedPicturesKeepTheirOwnPalette)
{
    const std::vector<Color> own16 = {rgb(1, 2, 3), rgb(250, 5, 5), rgb(9, 240, 9), rgb(7, 7, 250), rgb(120, 130, 140), rgb(255, 255, 254)};
    // The 4-bit and 8-bit pictures carry just six entries, so a palette shorter than its format
    // allows must also come back at its own length.
    std::vector<Bitmap> pictures = {Bitmap(13, 5, PixelFormat::Bit1, {rgb(10, 20, 30), rgb(200, 100, 0)}),
                                    Bitmap(13, 5, PixelFormat::Bit4, own16), Bitmap(13, 5, PixelFormat::Bit8, own16)};
    for (auto& p : pictures)
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) p.setPixel(x, y, p.palette()[std::size_t((x * 7 + y) % int(p.palette().size()))]);
    for (const auto& picture : pictures)
        for (int r = 0; r <= 8; ++r) {
            SCOPED_TRACE(testing::Message() << "bits " << picture.bitsPerPixel() << " reduction " << r);
            const Bitmap reduced = reduceColors(picture, Reduction(r));
            EXPECT_EQ(reduced.format(), PixelFormat::Bit8);
            EXPECT_EQ(reduced.palette(), picture.palette());
            EXPECT_TRUE(test::sameColors(picture, reduced));
        }
}

TEST(ColorReduction, Plain8BitConversionUsesTheHalftonePaletteAndLeaves8BitAlone)
{
    Bitmap picture = gradientPicture(64, 48, PixelFormat::Device);
    // The conversion works in place, so the comparison needs a copy taken beforehand.
    const Bitmap original = picture;
    convertTo8BitHalftone(picture);
    EXPECT_EQ(picture.palette(), halftonePalette256());
    expectNearestEverywhere(original, picture);

    // These two colours are kept as they are: an 8-bit picture is not mapped to the halftone
    // palette.
    Bitmap eight(5, 5, PixelFormat::Bit8, {rgb(3, 4, 5), rgb(6, 7, 8)});
    eight.setPixel(2, 2, rgb(6, 7, 8));
    const Bitmap before = eight;
    convertTo8BitHalftone(eight);
    EXPECT_TRUE(eight.samePixels(before));
}

TEST(ColorReduction, ReductionNumbersOutsideTheTableAreRefused)
{
    EXPECT_THROW(reduceColors(knownColorsPicture(), Reduction::Plain8Bit), CommandError);
    EXPECT_THROW(reduceColors(knownColorsPicture(), Reduction(200)), CommandError);
}

TEST(NearestColorMap, AgreesWithExhaustiveSearch)
{
    // The fixed seed repeats the same colours on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    auto randomColor = [&rng] { return Color(rng() & 0xFFFFFF); };
    std::vector<std::vector<Color>> palettes = {{rgb(9, 9, 9)}, systemPalette20(), halftonePalette256(), greysPalette256()};
    std::vector<Color> clustered;  // near-duplicates and exact duplicates: ties go to the first
    // The two remainders repeat together after 15 steps, so the 256 entries hold only 15 different
    // colours.
    for (int i = 0; i < 256; ++i) clustered.push_back(rgb(100 + unsigned(i % 5), 100, 100 + unsigned(i % 3)));
    palettes.push_back(clustered);
    std::vector<Color> random;
    for (int i = 0; i < 256; ++i) random.push_back(randomColor());
    palettes.push_back(random);
    for (const auto& palette : palettes) {
        NearestColorMap nearest(palette);
        for (int i = 0; i < 20000; ++i) {
            // The first 4096 probes sit on a palette entry or differ from it in the lowest two
            // bits, where near ties are likely; the rest are spread over the 24-bit range.
            const Color c = i < 4096 ? palette[std::size_t(i) % palette.size()] ^ Color(i % 3) : randomColor();
            // Indices are compared here, not colours, so the map must also choose the same one
            // among equal entries.
            ASSERT_EQ(int(nearest(c)), nearestPaletteIndex(palette, c)) << std::hex << c;
        }
    }
}

TEST(RowColors, ReadsEveryPixelFormatAsBitmapDoes)
{
    for (int f = 0; f <= 7; ++f) {
        SCOPED_TRACE(f);
        const Bitmap picture = gradientPicture(37, 5).converted(PixelFormat(f));
        // A width of 37 makes a one-bit row end inside a byte, after four full bytes and five more
        // pixels. Both readers look at the converted picture, so colours lost in conversion do not
        // matter.
        std::vector<Color> row(37);
        for (int y = 0; y < picture.height(); ++y) {
            readRowColors(picture, y, row.data());
            for (int x = 0; x < picture.width(); ++x) ASSERT_EQ(row[std::size_t(x)], picture.pixel(x, y));
        }
    }
}

TEST(OptimizeColorMap, KeepsColoursInUseMostFrequentFirst)
{
    // Entries 0 and 3 share a colour; entry 4 is unused.
    Bitmap picture(10, 1, PixelFormat::Bit8, {rgb(1, 1, 1), rgb(2, 2, 2), rgb(3, 3, 3), rgb(1, 1, 1), rgb(5, 5, 5)});
    const int indices[10] = {2, 1, 2, 0, 2, 3, 1, 3, 2, 1};  // colour 1: 3, colour 2: 3, colour 3: 4
    for (int x = 0; x < 10; ++x) picture.row(0)[x] = std::uint8_t(indices[x]);
    const Bitmap before = picture;
    optimizeColorMap(picture);
    // Entries 0 and 3 are counted together, 1 + 2 uses, which ties with the 3 uses of entry 1; the
    // merged colour comes first. Old index 2 becomes 0, 0 and 3 become 1, and 1 becomes 2.
    EXPECT_EQ(picture.palette(), (std::vector<Color>{rgb(3, 3, 3), rgb(1, 1, 1), rgb(2, 2, 2)}));
    EXPECT_TRUE(test::sameColors(before, picture));
}

TEST(GifImage, AssignReducesAsSetAndRefusesDithering)
{
    GifImage gif;
    // The reduction has to be set before assign, which applies it to the incoming picture.
    gif.setReduction(Reduction::BlackWhite);
    gif.assign(knownColorsPicture());
    gif.optimizeColorMap();
    EXPECT_EQ(gif.bitmap().palette().size(), 2u);
    gif.clear();
    EXPECT_TRUE(gif.empty());
    EXPECT_EQ(gif.reduction(), Reduction::BlackWhite);  // settings outlive the content

    // Setting the mode is accepted; the refusal comes when a picture is assigned.
    gif.setDitherMode(DitherMode::FloydSteinberg);
    EXPECT_THROW(gif.assign(knownColorsPicture()), CommandError);
}

}  // namespace
}  // namespace qm
