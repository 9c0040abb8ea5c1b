/*
 * Checks PNG reading through readPicture against the files of the PNG test suite. Names starting
 * with 'x' mark the corrupt files: they must fail with a message in plain words, and the others
 * must agree with Qt's decoder. Other tests compare interlaced files with their plain twins, the
 * pixel format with the file's colour type and depth, and the size limits at their exact edge.
 * Most of the files are found by listing the folder, so some tests also count what they found,
 * lest an incomplete folder pass unnoticed.
 */
#include "SuiteFiles.h"

#include "image/PictureReader.h"
#include "image/PngReader.h"
#include "core/CommandError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>

namespace qm {
namespace {

using test::differenceFrom;
using test::filesIn;

std::string nameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

TEST(PngSuite, ValidFilesDecodeLikeAnIndependentDecoder)
{
    QM_SKIP_WITHOUT_TESTDATA("pngsuite");
    const auto files = filesIn("pngsuite", ".png");
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        // The corrupt files have a test of their own below.
        if (nameOf(path)[0] == 'x') continue;
        SCOPED_TRACE(nameOf(path));
        Bitmap bitmap;
        ASSERT_NO_THROW(bitmap = readPicture(path));
        if (nameOf(path) == "tbbn2c16.png" || nameOf(path) == "tbgn2c16.png") {
            // Qt turns the transparent colour of these 16-bit files into another colour; we keep
            // the stored sample, white.
            EXPECT_EQ(bitmap.pixel(12, 2), White);
            // Leaves out the comparison with Qt, which would fail on the transparent pixels of
            // these two files.
            continue;
        }
        // 16-bit samples may round one step differently when scaled to 8 bits.
        const int tolerance = nameOf(path).find("16") != std::string::npos ? 1 : 0;
        EXPECT_EQ(differenceFrom(bitmap, QImage(QString::fromStdString(path)), tolerance), "");
    }
}

TEST(PngSuite, InterlacedAndPlainTwinsGiveIdenticalPixels)
{
    QM_SKIP_WITHOUT_TESTDATA("pngsuite");
    int twins = 0;
    for (const auto& path : filesIn("pngsuite", ".png")) {
        const std::string name = nameOf(path);
        // basiXXX/basnXXX, s01i3p01/s01n3p01, ...: the interlaced twin has 'i' where the plain one has 'n'.
        const std::size_t at = name.rfind('i', 4);
        // The search runs backwards from index 4, so an 'i' counts only at index 3 or 4.
        // "basi0g01.png" has it at 3 and leads to "basn0g01.png"; in "oi1n0g16.png" it is at 1 and
        // the file is passed over.
        if (name[0] == 'x' || at == std::string::npos || at < 3) continue;
        std::string plain = name;
        plain[at] = 'n';
        const std::string plainPath = std::filesystem::path(path).replace_filename(plain).string();
        // An 'i' in the right place does not prove that there is a twin, so files without one are
        // left out and not counted.
        if (!std::filesystem::exists(plainPath)) continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(readPicture(path).samePixels(readPicture(plainPath)));
        ++twins;
    }
    // Without a minimum the test would pass even if no pair had been compared.
    EXPECT_GE(twins, 30) << "the suite's interlaced files were not found";
}

TEST(PngSuite, FormatsFollowColourTypeAndDepth)
{
    QM_SKIP_WITHOUT_TESTDATA("pngsuite");
    // Depth 2 has no format of its own here and is widened to Bit8 with 4 palette entries, and
    // 16-bit samples are reduced to 8 bits. Grey files get a full ramp, such as 16 entries for
    // depth 4, while palette files keep the number they store, as the 15 of basn3p04.png show.
    // Grey with alpha becomes Bit8, without an alpha channel.
    const struct {
        const char* file;
        PixelFormat format;
        std::size_t paletteSize;
    } cases[] = {
        {"basn0g01.png", PixelFormat::Bit1, 2},   {"basn0g02.png", PixelFormat::Bit8, 4},
        {"basn0g04.png", PixelFormat::Bit4, 16},  {"basn0g08.png", PixelFormat::Bit8, 256},
        {"basn0g16.png", PixelFormat::Bit8, 256}, {"basn2c08.png", PixelFormat::Bit24, 0},
        {"basn2c16.png", PixelFormat::Bit24, 0},  {"basn3p01.png", PixelFormat::Bit1, 2},
        {"basn3p02.png", PixelFormat::Bit8, 4},   {"basn3p04.png", PixelFormat::Bit4, 15},
        {"basn3p08.png", PixelFormat::Bit8, 256}, {"basn4a08.png", PixelFormat::Bit8, 256},
        {"basn6a08.png", PixelFormat::Bit32, 0},  {"basn6a16.png", PixelFormat::Bit32, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Bitmap bitmap = readPicture(test::testdata(std::string("pngsuite/") + c.file));
        EXPECT_EQ(bitmap.format(), c.format);
        EXPECT_EQ(bitmap.palette().size(), c.paletteSize);
    }
}

TEST(PngSuite, CorruptFilesFailWithAReason)
{
    QM_SKIP_WITHOUT_TESTDATA("pngsuite");
    int corrupt = 0;
    for (const auto& path : filesIn("pngsuite", ".png")) {
        if (nameOf(path)[0] != 'x') continue;
        SCOPED_TRACE(nameOf(path));
        // Counted before the attempt, so the total does not depend on how the read ends.
        ++corrupt;
        try {
            readPicture(path);
            ADD_FAILURE() << "decoded";
        } catch (const CommandError& error) {
            // Said in words: no chunk names with their bytes in brackets ("[20]is[20]: ...").
            const std::string message = error.what();
            EXPECT_EQ(message.find('['), std::string::npos) << message;
            // Rejects a chunk name put straight after the prefix, as in "PNG file: IDAT: ...".
            // "PNG file: the IDAT part is damaged: ..." passes, because "the " is not four
            // letters.
            EXPECT_FALSE(std::regex_search(message, std::regex("^PNG file: [A-Za-z]{4}: "))) << message;
        }
    }
    EXPECT_EQ(corrupt, 14) << "the suite's corrupt files were not found";
}

// What a damaged file says, for damage the suite's files have and one they lack: the bytes where
// the second part's name belongs overwritten with " is ".
TEST(PngSuite, DamageIsSaidInWords)
{
    QM_SKIP_WITHOUT_TESTDATA("pngsuite");
    // The random number keeps runs at the same time from writing to the same file.
    const std::filesystem::path overwritten =
        std::filesystem::temp_directory_path() / ("quiltmark-overwritten-" + std::to_string(std::random_device{}()) + ".png");
    {
        std::ifstream in(test::testdata("pngsuite/basn0g01.png"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The signature and IHDR end at 33 and the next length at 37, so the name to be replaced
        // is in bytes 37 to 40.
        ASSERT_GT(bytes.size(), 41u);
        bytes.replace(37, 4, " is ");  // signature 8, IHDR 8 + 13 + 4, then the next length
        std::ofstream(overwritten, std::ios::binary) << bytes;
    }
    // The messages are compared whole, so they also show that readPicture does not put the file's
    // name in them; the "Cannot read ..." in front belongs to the load command.
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {overwritten.string(), "PNG file: the file is damaged or cut: where its next part should begin there is no part name"},
        {test::testdata("pngsuite/xcsn0g01.png"), "PNG file: the IDAT part is damaged: its checksum does not match"},
        {test::testdata("pngsuite/xhdn0g08.png"), "PNG file: the IHDR part is damaged: its checksum does not match"},
        {test::testdata("pngsuite/xdtn0g01.png"), "PNG file: the IEND part stands where it does not belong"},
    };
    for (const auto& c : cases) {
        try {
            readPicture(c.path);
            ADD_FAILURE() << c.path << " decoded";
        } catch (const CommandError& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.path;
        }
    }
    // Reached even after a mismatch, since the checks in the loop record failures without leaving
    // the test.
    std::filesystem::remove(overwritten);
}

TEST(PngReader, RefusesPicturesBeyondTheLimitsBeforeDecoding)
{
    QM_SKIP_WITHOUT_TESTDATA("pngsuite");
    ReadLimits small;
    // One less than the picture's width of 32.
    small.maxWidth = 31;
    EXPECT_THROW(readPicture(test::testdata("pngsuite/basn2c08.png"), small), CommandError);
    // Restores the default width limit, so that the next refusal can only come from the number of
    // pixels.
    small = {};
    // The picture has 1024 pixels: a limit of 1023 refuses it, and the limit of 1024 below accepts
    // it, so the limit itself is still allowed.
    small.maxPixels = 32 * 32 - 1;
    EXPECT_THROW(readPicture(test::testdata("pngsuite/basn2c08.png"), small), CommandError);
    small.maxPixels = 32 * 32;
    EXPECT_NO_THROW(readPicture(test::testdata("pngsuite/basn2c08.png"), small));
}

}  // namespace
}  // namespace qm
