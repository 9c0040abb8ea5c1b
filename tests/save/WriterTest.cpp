#include "image/BmpWriter.h"
#include "image/GifImage.h"
#include "image/GifWriter.h"
#include "image/Palettes.h"
#include "image/PngWriter.h"
#include "core/CommandError.h"

#include "FileDecoding.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace qm {
namespace {

// Each byte is widened to 32 bits before it is shifted, so a high byte of 0x80 or more never lands
// in the sign bit of an int. The index is not checked: at + 3 must lie inside the vector.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// Fills a bitmap from a formula, so a swapped row, column or channel shows up in a comparison.
// Pixel (1, 2) asks for 37 + 22 = 59, 5 + 122 = 127 and (1 ^ 2) * 29 = 87. A format with few
// colours may keep something else, so tests compare with what the bitmap returns and not with the
// formula.
Bitmap patterned(int w, int h, PixelFormat format, std::vector<Color> palette = {})
{
    Bitmap b(w, h, format, std::move(palette));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, rgb(unsigned(x * 37 + y * 11), unsigned(x * 5 + y * 61), unsigned((x ^ y) * 29)));
    return b;
}

// One pixel format with the header values its file must carry.
struct BmpCase {
    PixelFormat format;
    int bitCount;
    // 0 is plain RGB, 3 means that three channel masks follow the header. The 15-bit layout is the
    // default for 16 bits a pixel and needs no masks; 5-6-5 does.
    std::uint32_t compression;
    int channelTolerance;  // 5- and 6-bit channels may be widened differently by the reader
};

TEST(BmpWriter, WritesEveryPixelFormatInItsOwnLayout)
{
    const std::vector<BmpCase> cases = {
        {PixelFormat::Bit1, 1, 0, 0},  {PixelFormat::Bit4, 4, 0, 0},  {PixelFormat::Bit8, 8, 0, 0},
        {PixelFormat::Bit15, 16, 0, 8}, {PixelFormat::Bit16, 16, 3, 8}, {PixelFormat::Bit24, 24, 0, 0},
        {PixelFormat::Bit32, 32, 0, 0}, {PixelFormat::Device, 32, 0, 0},
    };
    test::TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        // Odd width: rows need padding, and 1- and 4-bit rows end inside a byte.
        const Bitmap bitmap = patterned(13, 7, c.format);
        const std::string path = dir.path("f.bmp");
        writeBmpFile(bitmap, path);

        const auto bytes = test::readBytes(path);
        // A 14-byte file header and a 40-byte info header make 54. The fixed header fields read
        // below end at byte 49, so this has to stop the test before they are indexed.
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(le32(bytes, 2), bytes.size());
        EXPECT_EQ(le32(bytes, 14), 40u);
        // This is the low byte of a 16-bit field, which is enough for depths up to 32.
        EXPECT_EQ(bytes[28], c.bitCount);
        EXPECT_EQ(le32(bytes, 30), c.compression);
        // The masks start at 14 + 40 = 54: five bits of red, six of green and five of blue.
        if (c.compression == 3) {
            EXPECT_EQ(le32(bytes, 54), 0xF800u);
            EXPECT_EQ(le32(bytes, 58), 0x07E0u);
            EXPECT_EQ(le32(bytes, 62), 0x001Fu);
        }
        // The count of colours used is the real palette size for indexed formats and zero for the
        // others.
        EXPECT_EQ(le32(bytes, 46), isIndexed(c.format) ? bitmap.palette().size() : 0u);
        // Offset 10 holds the start of the pixels, and nothing may follow the last row. At 24 bits
        // a row has 13 * 3 = 39 bytes, padded to 40, so seven rows take 280.
        EXPECT_EQ(bytes.size() - le32(bytes, 10), bitmap.bytesPerLine() * 7);

        // Qt reads the file here, so a mistake made alike in our own writer and decoder cannot
        // hide.
        const QImage read(QString::fromStdString(path));
        ASSERT_FALSE(read.isNull());
        ASSERT_EQ(read.width(), 13);
        ASSERT_EQ(read.height(), 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                // The expected colour is read back from the bitmap, so what was lost in reducing
                // to the format does not count against the writer.
                const Color want = bitmap.pixel(x, y);
                const QRgb got = read.pixel(x, y);
                // A 5-bit 31 becomes 248 when shifted and 255 when its top bits are repeated. The
                // two are 7 apart, within the tolerance of 8.
                ASSERT_NEAR(qRed(got), int(redOf(want)), c.channelTolerance) << x << "," << y;
                ASSERT_NEAR(qGreen(got), int(greenOf(want)), c.channelTolerance) << x << "," << y;
                ASSERT_NEAR(qBlue(got), int(blueOf(want)), c.channelTolerance) << x << "," << y;
            }
    }
}

TEST(BmpWriter, IndexedFilesCarryTheirPaletteAndZeroPadding)
{
    test::TempFolder dir;
    const std::vector<Color> palette = {rgb(10, 20, 30), rgb(40, 50, 60), rgb(70, 80, 90)};
    Bitmap bitmap(3, 2, PixelFormat::Bit8, palette);
    // The whole stride is filled before the pixels are set, so the fourth byte of each row still
    // holds 0xEE when the writer runs. A writer that copied rows whole would leak it into the
    // file.
    for (int y = 0; y < 2; ++y) std::memset(bitmap.row(y), 0xEE, bitmap.stride());  // stale bytes past the row
    for (int x = 0; x < 3; ++x) bitmap.row(0)[x] = std::uint8_t(x), bitmap.row(1)[x] = 2;
    writeBmpFile(bitmap, dir.path("p.bmp"));
    const auto bytes = test::readBytes(dir.path("p.bmp"));
    // Three entries of four bytes, from 54 to 66: the table has the length of the palette and is
    // not filled up to 256. Each entry is blue, green, red and a zero.
    const std::vector<std::uint8_t> table(bytes.begin() + 54, bytes.begin() + 66);
    EXPECT_EQ(table, (std::vector<std::uint8_t>{30, 20, 10, 0, 60, 50, 40, 0, 90, 80, 70, 0}));
    // Bottom row first, each padded to 4 bytes with zeros.
    const std::vector<std::uint8_t> pixels(bytes.begin() + 66, bytes.end());
    // The first four bytes are row 1, all index 2, and the last four are row 0 with 0, 1, 2. Both
    // end in zero instead of the stale 0xEE.
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{2, 2, 2, 0, 0, 1, 2, 0}));
}

// Whatever memory holds past the last pixel of a row or in the fourth byte of 32-bit pixels, the
// file holds zeros there: a row of 1- or 4-bit pixels ends inside a byte whose spare bits are
// clear, and 32-bit pixels are B, G, R, 0.
TEST(BmpWriter, SpareBitsAndTheFourthByteAreZeroWhateverMemoryHolds)
{
    const struct {
        const char* what;
        PixelFormat format;
        int width;
        std::vector<std::uint8_t> inMemory;  // the row's first bytes; the rest of the row is 0xFF
        std::vector<std::uint8_t> inFile;    // the whole row as written, padding included
    } cases[] = {
        {"1 bit, 13 pixels", PixelFormat::Bit1, 13, {0xA5, 0xFF}, {0xA5, 0xF8, 0, 0}},
        {"1 bit, 3 pixels", PixelFormat::Bit1, 3, {0xFF}, {0xE0, 0, 0, 0}},
        {"4 bits, 3 pixels", PixelFormat::Bit4, 3, {0x12, 0x3F}, {0x12, 0x30, 0, 0}},
        {"32 bits", PixelFormat::Bit32, 2, {1, 2, 3, 0xFF, 4, 5, 6, 0x80}, {1, 2, 3, 0, 4, 5, 6, 0}},
        {"display format", PixelFormat::Device, 1, {7, 8, 9, 0xFF}, {7, 8, 9, 0}},
    };
    test::TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Color> palette;
        if (isIndexed(c.format)) palette.assign(std::size_t(1) << bitsPerPixel(c.format), Black);
        Bitmap bitmap(c.width, 1, c.format, palette);
        std::memset(bitmap.row(0), 0xFF, bitmap.stride());
        std::memcpy(bitmap.row(0), c.inMemory.data(), c.inMemory.size());
        writeBmpFile(bitmap, dir.path("r.bmp"));
        const auto bytes = test::readBytes(dir.path("r.bmp"));
        ASSERT_EQ(bytes.size(), le32(bytes, 10) + c.inFile.size());
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + le32(bytes, 10), bytes.end()), c.inFile);
    }
}

TEST(PngWriter, WritesANonInterlacedPaletteImageWithNoneAndUpFiltersOnly)
{
    test::TempFolder dir;
    GifImage reducer;
    // The palette writer takes 8-bit pictures, so the true-colour pattern is first reduced by
    // GifImage. The comparison below is with the reduced picture.
    reducer.assign(patterned(150, 90, PixelFormat::Bit24));
    const Bitmap picture = reducer.bitmap();
    for (auto filter : {PngRowFilter::PerRow, PngRowFilter::None, PngRowFilter::Up}) {
        SCOPED_TRACE(int(filter));
        const std::string path = dir.path("p.png");
        writePngFile(picture, path, {6, filter});
        const auto facts = test::pngFacts(path);
        EXPECT_EQ(facts.colorType, 3);
        EXPECT_EQ(facts.bitDepth, 8);
        EXPECT_EQ(facts.interlace, 0);
        // Every row of a PNG starts with its own filter byte, hence 90 of them for 90 rows.
        ASSERT_EQ(facts.rowFilters.size(), 90u);
        // 0 is None and 2 is Up, whichever way the filter was asked for.
        for (int f : facts.rowFilters) ASSERT_TRUE(f == 0 || f == 2) << f;
        const Bitmap decoded = test::decodePng(path);
        EXPECT_TRUE(test::sameColors(picture, decoded));
    }
}

TEST(PngWriter, ChoosesUpOnlyForRowsItShrinks)
{
    // Top half: each row is the row above plus one, scrambled across the row, so only Up
    // sees the repetition. Bottom half: flat bands that None stores as plain runs.
    const int w = 512, h = 64;
    Bitmap picture(w, h, PixelFormat::Bit8, greysPalette256());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The top eight bits of a 32-bit product jump about from one x to the next, so a row
            // has little repetition of its own. For x = 1 the result is 158.
            const unsigned scrambled = (unsigned(x) * 2654435761u) >> 24;
            // In the top half column 1 holds 158, 159, 160 and so on, so Up leaves a 1 in every
            // byte. The cast wraps at 256, and so does the subtraction in the filter. In the
            // bottom half the eight bands hold 0, 30, up to 210.
            picture.row(y)[x] = std::uint8_t(y < h / 2 ? scrambled + unsigned(y) : unsigned((x / 64) * 30));
        }
    test::TempFolder dir;
    std::map<PngRowFilter, std::uintmax_t> size;
    for (auto filter : {PngRowFilter::PerRow, PngRowFilter::None, PngRowFilter::Up}) {
        writePngFile(picture, dir.path("f.png"), {9, filter});
        size[filter] = std::filesystem::file_size(dir.path("f.png"));
    }
    // The loop left the file written with Up, so it is written once more with the choice made per
    // row.
    writePngFile(picture, dir.path("f.png"), {9, PngRowFilter::PerRow});
    const auto filters = test::pngFacts(dir.path("f.png")).rowFilters;
    // Row 0 is left out: it has nothing above it, so Up and None give the same bytes.
    for (int y = 1; y < h / 2; ++y) EXPECT_EQ(filters[std::size_t(y)], 2) << y;
    // The first flat row is left out too, because the row above it is still a scrambled one.
    for (int y = h / 2 + 1; y < h; ++y) EXPECT_EQ(filters[std::size_t(y)], 0) << y;
    EXPECT_LE(size[PngRowFilter::PerRow], size[PngRowFilter::None]);
    EXPECT_LE(size[PngRowFilter::PerRow], size[PngRowFilter::Up]);
    EXPECT_TRUE(test::sameColors(picture, test::decodePng(dir.path("f.png"))));
}

// Pictures the bands cut unevenly, and the narrowest and flattest there are, in every pixel
// format: written in bands on every core they decode exactly as written in one band.
TEST(PngWriter, BandsDecodeAsOneStreamDoesForEveryFormatAndShape)
{
    test::TempFolder dir;
    // The third value is 0 for a single band. This file is the reference for the banded ones.
    const PngOptions oneBand{9, PngRowFilter::PerRow, 0};
    // A few rows a band, the last one short, more bands than are held at once; and the
    // short search the true-colour files use.
    const PngOptions tinyBands{9, PngRowFilter::PerRow, 700, 64};
    // The same bands through our own deflate, with the shortest matches palette and true
    // colour files take.
    const PngOptions tinyOwnBands{9, PngRowFilter::PerRow, 700, 64, 6};
    const PngOptions tinyOwnPaletteBands{9, PngRowFilter::PerRow, 700, 4096, 4};
    // A width or height of 1 leaves a filter without a left or an upper neighbour. The odd sizes
    // keep rows from filling bands evenly.
    const struct { int w, h; } shapes[] = {{1, 1}, {1, 301}, {997, 1}, {211, 97}};
    const PixelFormat formats[] = {PixelFormat::Bit1, PixelFormat::Bit4, PixelFormat::Bit8, PixelFormat::Bit15,
                                   PixelFormat::Bit16, PixelFormat::Bit24, PixelFormat::Bit32, PixelFormat::Device};
    for (const auto shape : shapes)
        for (const PixelFormat format : formats) {
            SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h) + " format " + std::to_string(int(format)));
            const Bitmap picture = patterned(shape.w, shape.h, format, isIndexed(format) ? greysPalette256() : std::vector<Color>{});
            writePngRgbFile(picture, dir.path("one.png"), oneBand);
            for (const PngOptions& options : {tinyBands, tinyOwnBands, tinyOwnPaletteBands}) {
                writePngRgbFile(picture, dir.path("bands.png"), options);
                const Bitmap decoded = test::decodePng(dir.path("bands.png"));
                // The file is true colour even when the picture has a palette.
                EXPECT_EQ(decoded.format(), PixelFormat::Bit24);
                EXPECT_TRUE(test::sameColors(picture, decoded));
                EXPECT_TRUE(decoded.samePixels(test::decodePng(dir.path("one.png"))));
                // PNG defines the row filters 0 to 4, and the true-colour writer may pick any of
                // them.
                for (int f : test::pngFacts(dir.path("bands.png")).rowFilters) ASSERT_LE(f, 4);
            }

            GifImage reducer;
            reducer.assign(picture);
            writePngFile(reducer.bitmap(), dir.path("one.png"), oneBand);
            // tinyOwnBands is left out because its shortest match is the one for true-colour
            // files.
            for (const PngOptions& options : {tinyBands, tinyOwnPaletteBands}) {
                writePngFile(reducer.bitmap(), dir.path("bands.png"), options);
                EXPECT_TRUE(test::decodePng(dir.path("bands.png")).samePixels(test::decodePng(dir.path("one.png"))));
                EXPECT_TRUE(test::sameColors(reducer.bitmap(), test::decodePng(dir.path("bands.png"))));
            }
        }
}

TEST(PngWriter, TrueColourRowsOfGradientsGetTheFilterThatShrinksThem)
{
    // Smooth diagonal gradients with a little noise, as in photographs: no byte repeats its
    // neighbour, yet each differs from it by little.
    Bitmap picture(300, 60, PixelFormat::Bit24);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x) {
            // Keeping the top two bits gives noise from 0 to 3.
            const unsigned noise = (unsigned(x * 7 + y * 13) * 2654435761u) >> 30;
            // The largest values are 179 + 3, 219 + 3 and 239, so no channel passes 255 and the
            // gradients have no jumps.
            picture.setPixel(x, y, rgb(unsigned(x + y) / 2 + noise, unsigned(2 * x + y) / 3 + noise, unsigned(x * 3 + y) / 4));
        }
    test::TempFolder dir;
    writePngRgbFile(picture, dir.path("chosen.png"));
    writePngRgbFile(picture, dir.path("none.png"), {TrueColourPngLevel, PngRowFilter::None});
    const auto filters = test::pngFacts(dir.path("chosen.png")).rowFilters;
    // Row 0 is skipped because it has no row above to predict from. Any filter but None will do
    // for the others.
    EXPECT_TRUE(std::all_of(filters.begin() + 1, filters.end(), [](int f) { return f != 0; }));
    EXPECT_LT(std::filesystem::file_size(dir.path("chosen.png")), std::filesystem::file_size(dir.path("none.png")));
    EXPECT_TRUE(test::sameColors(picture, test::decodePng(dir.path("chosen.png"))));
}

TEST(PngWriter, RefusesPicturesThatAreNot8Bit)
{
    test::TempFolder dir;
    EXPECT_THROW(writePngFile(patterned(4, 4, PixelFormat::Bit24), dir.path("x.png")), CommandError);
    // The refusal must leave neither the target nor a temporary file behind.
    EXPECT_TRUE(dir.entries().empty());
}

TEST(GifWriter, WritesOneFrameWithOneGlobalTableMostFrequentFirst)
{
    test::TempFolder dir;
    // Three colours with counts 1, 5 and 14 over a palette of five entries.
    Bitmap picture(5, 4, PixelFormat::Bit8, {rgb(9, 9, 9), rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(1, 1, 1)});
    // Index 3 fills 5 + 5 + 4 = 14 pixels, index 1 gets the last pixel of row 2, and index 2 the
    // five of row 3. Entries 0 and 4 are not used by any pixel.
    std::memset(picture.row(0), 3, 5);
    std::memset(picture.row(1), 3, 5);
    std::memset(picture.row(2), 3, 4);
    picture.row(2)[4] = 1;
    std::memset(picture.row(3), 2, 5);
    GifImage gif;
    gif.setFrame(picture);
    gif.optimizeColorMap();
    gif.write(dir.path("g.gif"));

    const auto facts = test::gifFacts(dir.path("g.gif"));
    EXPECT_EQ(facts.imageCount, 1);
    EXPECT_FALSE(facts.hasLocalTable);
    ASSERT_EQ(facts.globalTable.size(), 4u);  // three colours, padded to a power of two
    // Blue has 14 pixels, green 5 and red 1. The fourth entry is padding, so its colour is not
    // compared.
    EXPECT_EQ(std::vector<Color>(facts.globalTable.begin(), facts.globalTable.begin() + 3),
              (std::vector<Color>{rgb(0, 0, 200), rgb(0, 200, 0), rgb(200, 0, 0)}));
    EXPECT_TRUE(test::sameColors(picture, test::decodeGif(dir.path("g.gif"))));
}

TEST(GifWriter, DecodesBackExactlyAfterQuantizing)
{
    test::TempFolder dir;
    GifImage gif;
    gif.assign(patterned(301, 77, PixelFormat::Bit32));
    gif.optimizeColorMap();
    gif.write(dir.path("q.gif"));
    const auto facts = test::gifFacts(dir.path("q.gif"));
    EXPECT_EQ(facts.imageCount, 1);
    EXPECT_EQ(facts.globalTable.size(), 256u);
    // The comparison is with the reduced picture in gif. Reducing to 256 colours loses some of the
    // source, but writing must lose nothing more.
    EXPECT_TRUE(test::sameColors(gif.bitmap(), test::decodeGif(dir.path("q.gif"))));
}

// The three writers share one way of replacing a file; each is driven to fail mid-way.
TEST(SafeReplace, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    test::TempFolder dir;
    const Bitmap big = patterned(300, 200, PixelFormat::Bit24);
    Bitmap big8(300, 200, PixelFormat::Bit8, greysPalette256());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) big8.row(y)[x] = std::uint8_t((x * 7919 + y * 104729) >> 3);
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> writers = {
        {"a.bmp", [&](const std::string& p) { writeBmpFile(big, p); }},
        // Bands of a few rows: the write fails in a helper thread while others wait their turn.
        {"a.png", [&](const std::string& p) { writePngFile(big8, p, {0, PngRowFilter::None, 3000}); }},
        {"a.gif", [&](const std::string& p) { writeGifFile(big8, p); }},
    };
    // A file size limit makes writing fail part-way, for every user including root.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        test::writeBytes(dir.path(name), "old content");
        rlimit small = saved;
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        try {
            write(dir.path(name));
            ADD_FAILURE() << "no error";
        } catch (const CommandError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.path(name) + ": File too large");
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        const auto bytes = test::readBytes(dir.path(name));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old content");
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.bmp", "a.gif", "a.png"}));
}

TEST(SafeReplace, ReplacesASymbolicLinkInsteadOfWritingThroughIt)
{
    test::TempFolder dir;
    test::writeBytes(dir.path("elsewhere"), "keep me");
    std::filesystem::create_symlink(dir.path("elsewhere"), dir.path("link.bmp"));
    writeBmpFile(patterned(3, 3, PixelFormat::Bit24), dir.path("link.bmp"));
    // is_symlink looks at the link itself, so this shows that the name now belongs to a regular
    // file.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path("link.bmp")));
    const auto kept = test::readBytes(dir.path("elsewhere"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
}

TEST(SafeReplace, TargetsThatCannotBeWrittenRaiseTheUsualError)
{
    test::TempFolder dir;
    std::filesystem::create_directory(dir.path("folder.bmp"));
    const std::vector<std::pair<std::string, std::string>> targets = {
        {dir.path("folder.bmp"), "Is a directory"}, {dir.path("missing/x.bmp"), "No such file or directory"}};
    for (const auto& [target, reason] : targets) {
        try {
            writeBmpFile(patterned(3, 3, PixelFormat::Bit24), target);
            ADD_FAILURE() << target;
        } catch (const CommandError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + target + ": " + reason);
        }
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder.bmp"}));
}

}  // namespace

// A write that was killed leaves a hidden temporary file beside its target; the next write of that
// target removes it once it is ten minutes old, and leaves a newer one, which may be another
// program's write under way.
TEST(AtomicFile, TheNextWriteRemovesAKilledWritesOldTemporaryFile)
{
    test::TempFolder dir;
    const std::string target = dir.path("picture.bmp");
    const std::string old = dir.path(".picture.bmp.Qm0ld1"), recent = dir.path(".picture.bmp.Qm7new");
    for (const std::string& name : {old, recent}) std::ofstream(name) << "part of a picture";
    const timespec elevenMinutesAgo[2] = {{std::time(nullptr) - 660, 0}, {std::time(nullptr) - 660, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), elevenMinutesAgo, 0), 0);
    writeBmpFile(Bitmap(4, 4, PixelFormat::Bit24), target);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{".picture.bmp.Qm7new", "picture.bmp"}));
}

}  // namespace qm
