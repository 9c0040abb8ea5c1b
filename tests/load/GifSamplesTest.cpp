/*
 * Checks GIF decoding through readPicture on sample files and through readGif on bytes built in
 * memory. samples() reads the manifest, whose third column splits the entries between two tests:
 * those marked "decode" must match Qt's image, the others may decode or throw a CommandError.
 * Further tests check one property each on named files, such as interlacing, the place of a frame
 * on its screen or a file without frames. tinyGif() builds the input for the size checks, so those
 * run without the test data.
 */
#include "SuiteFiles.h"

#include "image/GifReader.h"
#include "image/PictureReader.h"
#include "core/CommandError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qm {
namespace {

using test::differenceFrom;
using test::testdata;

struct Sample {
    std::string file, expect;
};

// Drops the manifest's first line, then cuts each later line at its tabs. If the manifest cannot
// be opened, both getline calls fail and the result is empty, which the first test turns into a
// failure.
std::vector<Sample> samples()
{
    std::vector<Sample> out;
    std::ifstream in(testdata("gif/manifest.tsv"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream cells(line);
        Sample s;
        std::string source;
        std::getline(cells, s.file, '\t');
        // The second column is read only to move past it; without this call its text would land in
        // expect.
        std::getline(cells, source, '\t');
        std::getline(cells, s.expect, '\t');
        out.push_back(s);
    }
    return out;
}

TEST(GifSamples, ValidFilesDecodeToTheFirstFrame)
{
    QM_SKIP_WITHOUT_TESTDATA("gif");
    const auto all = samples();
    ASSERT_FALSE(all.empty());
    for (const auto& s : all) {
        // The next test skips on the opposite condition, so each manifest entry is handled by
        // exactly one of the two.
        if (s.expect != "decode") continue;
        SCOPED_TRACE(s.file);
        const std::string path = testdata("gif/" + s.file);
        Bitmap bitmap;
        ASSERT_NO_THROW(bitmap = readPicture(path));
        EXPECT_EQ(bitmap.format(), PixelFormat::Bit8);
        // Qt's own GIF decoder shows the first frame; where it is opaque the colours must agree.
        const QImage reference(QString::fromStdString(path));
        EXPECT_EQ(differenceFrom(bitmap, reference), "");
    }
}

TEST(GifSamples, DamagedOrDebatableFilesDecodeOrFailCleanly)
{
    QM_SKIP_WITHOUT_TESTDATA("gif");
    for (const auto& s : samples()) {
        if (s.expect == "decode") continue;
        SCOPED_TRACE(s.file);
        try {
            const Bitmap bitmap = readPicture(testdata("gif/" + s.file));
            // An empty bitmap is an accepted result here, and it has no format worth checking.
            if (!bitmap.empty()) {
                EXPECT_EQ(bitmap.format(), PixelFormat::Bit8);
            }
        } catch (const CommandError& error) {
            // The text is searched for anywhere in the message, so words in front of it do no
            // harm. An exception of another type is not caught here and fails the test.
            EXPECT_NE(std::string(error.what()).find("GIF file: "), std::string::npos) << error.what();
        }
    }
}

TEST(GifSamples, InterlacedAndPlainTwinsGiveIdenticalPixels)
{
    QM_SKIP_WITHOUT_TESTDATA("gif");
    const std::pair<const char*, const char*> twins[] = {
        {"giflib/treescap.gif", "giflib/treescap-interlaced.gif"},
        {"wuffs/hippopotamus.regular.gif", "wuffs/hippopotamus.interlaced.gif"},
    };
    for (const auto& [plain, interlaced] : twins) {
        SCOPED_TRACE(interlaced);
        EXPECT_TRUE(readPicture(testdata(std::string("gif/") + plain))
                        .samePixels(readPicture(testdata(std::string("gif/") + interlaced))));
    }
}

TEST(GifSamples, FirstFrameLiesOnTheLogicalScreen)
{
    QM_SKIP_WITHOUT_TESTDATA("gif");
    // A 1x1 interlaced frame at (3, 2) on a 5x5 screen.
    const Bitmap small = readPicture(testdata("gif/wuffs/artificial/small-frame-interlaced.gif"));
    EXPECT_EQ(small.width(), 5);
    EXPECT_EQ(small.height(), 5);
    // The corner (0, 0) lies outside the frame at (3, 2), so its colour is that of the bare
    // screen.
    const Color background = small.pixel(0, 0);
    int differing = 0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if (small.pixel(x, y) != background) {
                ++differing;
                EXPECT_EQ(x, 3);
                EXPECT_EQ(y, 2);
            }
    // Zero is allowed as well as one, because the frame's single pixel may have the same colour as
    // the background.
    EXPECT_LE(differing, 1);

    // An animation keeps only its first frame: the screen's size and the first frame's pixels.
    const Bitmap fire = readPicture(testdata("gif/giflib/fire.gif"));
    EXPECT_EQ(fire.width(), 30);
    EXPECT_EQ(fire.height(), 60);
}

TEST(GifSamples, AFileWithoutFramesGivesNoImage)
{
    QM_SKIP_WITHOUT_TESTDATA("gif");
    EXPECT_TRUE(readPicture(testdata("gif/wuffs/artificial/no-frames.gif")).empty());
}

TEST(GifSamples, MissingColourTablesStillGiveEveryIndexAColour)
{
    QM_SKIP_WITHOUT_TESTDATA("gif");
    // Frame 1 has only a local table; the file has no global one.
    const Bitmap bitmap = readPicture(testdata("gif/wuffs/artificial/empty-palette.gif"));
    ASSERT_FALSE(bitmap.empty());
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) EXPECT_LT(bitmap.row(y)[x], bitmap.palette().size());
}

// A GIF of one frame at (0, 0) whose pixels are all index 0, on a logical screen of the given size.
std::vector<std::uint8_t> tinyGif(std::uint16_t screenW, std::uint16_t screenH, std::uint16_t frameW,
                                  std::uint16_t frameH)
{
    // GIF stores 16-bit numbers low byte first: 2048 is 0x0800 and becomes 0x00, 0x08.
    const auto le = [](std::uint16_t v) { return std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8)}; };
    std::vector<std::uint8_t> g{'G', 'I', 'F', '8', '9', 'a'};
    for (auto v : {screenW, screenH}) for (auto b : le(v)) g.push_back(b);
    // The flag byte 0x80 announces a global table of two colours, here black and then white. 0x2C
    // starts the frame's descriptor, and the four zeros after it are its left and top position.
    g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0});
    // The image data added next does not grow with these sizes. Read from the low bit in codes of
    // 3 bits, 0x44 0x01 gives 4 (Clear), 0 and 5 (End), which is one pixel, so a frame larger than
    // 1x1 declares more pixels than its data holds.
    for (auto v : {frameW, frameH}) for (auto b : le(v)) g.push_back(b);
    // No local table; minimum code size 2; codes Clear, 0, End.
    g.insert(g.end(), {0, 2, 2, 0x44, 0x01, 0, 0x3B});
    return g;
}

TEST(GifReader, RefusesSizesTheFileCannotAccountForBeforeAllocating)
{
    // The second case pairs 67,108,864 screen pixels with a frame of one. In the third the frame
    // fills the screen, so the two sizes agree and the refusal has to come from the shortage of
    // data for 240,000,000 pixels.
    const struct {
        std::uint16_t screenW, screenH, frameW, frameH;
        const char* reason;  // nullptr: decodes
    } cases[] = {
        {2048, 2048, 1, 1, nullptr},  // a background screen of 4 megapixels is always allowed
        {8192, 8192, 1, 1, "far larger than its frame"},
        {60000, 4000, 60000, 4000, "too short for the frame"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> file = tinyGif(c.screenW, c.screenH, c.frameW, c.frameH);
        if (!c.reason) {
            const Bitmap b = readGif(file, ReadLimits{});
            EXPECT_EQ(b.width(), c.screenW);
            // Index 0 is the table's first colour, black.
            EXPECT_EQ(b.pixel(0, 0), Black);
            continue;
        }
        try {
            readGif(file, ReadLimits{});
            // Reached only if readGif returned; the failure is recorded without throwing, so the
            // handler below does not see it.
            ADD_FAILURE() << c.screenW << "x" << c.screenH << " was read";
        } catch (const CommandError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace qm
