/*
 * Reads BMP files through the picture reader and compares size, format, palette and pixels with
 * what is expected. Most tests take their files from the bmpsuite test data, either by name or by
 * manifest group: "g" must match a reference image, "b" must be refused with a reason, and "q" may
 * do either. They are skipped when that data is absent. The last test needs no files: it builds
 * small BMPs in memory whose headers claim sizes that the reader has to accept or refuse.
 */
#include "SuiteFiles.h"

#include "image/BmpReader.h"
#include "image/PictureReader.h"
#include "core/CommandError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace qm {
namespace {

using test::differenceFrom;
using test::testdata;

// One manifest line. File and reference names are relative to the bmpsuite folder, and the
// reference list is empty when the manifest gives "-".
struct SuiteEntry {
    std::string file, group;
    std::vector<std::string> references;
};

// Reads the tab-separated manifest, taking cell 0 as the file, cell 1 as the group and cell 7 as
// the references. A file that cannot be opened gives an empty list, which group() then reports.
std::vector<SuiteEntry> manifest()
{
    std::vector<SuiteEntry> entries;
    std::ifstream in(testdata("bmpsuite/manifest.tsv"));
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        // Cell 7 is read below, so shorter lines must be dropped first. getline yields no cell
        // after a final tab, so a line whose eighth cell is blank is dropped too; "-" is what
        // keeps an entry without references.
        if (fields.size() < 8) continue;
        SuiteEntry e{fields[0], fields[1], {}};
        std::stringstream refs(fields[7]);
        for (std::string r; refs >> r;)
            if (r != "-") e.references.push_back(r);
        entries.push_back(e);
    }
    return entries;
}

std::vector<SuiteEntry> group(const std::string& name)
{
    std::vector<SuiteEntry> out;
    for (const auto& e : manifest())
        if (e.group == name) out.push_back(e);
    // Without this check an empty group would let the calling test's loop run zero times and pass.
    // It is an EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_FALSE(out.empty()) << "manifest group " << name;
    return out;
}

TEST(BmpSuite, GoodFilesDecodeToTheirReferencePixels)
{
    QM_SKIP_WITHOUT_TESTDATA("bmpsuite");
    for (const auto& e : group("g")) {
        SCOPED_TRACE(e.file);
        Bitmap bitmap;
        ASSERT_NO_THROW(bitmap = readPicture(testdata("bmpsuite/" + e.file)));
        // Some files have more than one acceptable rendering; one of them must match.
        std::string differences;
        bool matched = false;
        // 5- and 6-bit channels widen to 8 bits by bit replication, the references by rounding.
        const bool shortChannels = bitmap.format() == PixelFormat::Bit15 || bitmap.format() == PixelFormat::Bit16;
        for (const auto& ref : e.references) {
            // Example of the tolerance: the 5-bit value 3 widens to 24 by replication (3 * 8 + 0)
            // but to 25 by rounding (3 * 255 / 31 = 24.7). The other formats get no tolerance.
            const std::string diff =
                differenceFrom(bitmap, QImage(QString::fromStdString(testdata("bmpsuite/" + ref))), shortChannels ? 1 : 0);
            if (diff.empty()) matched = true;
            differences += ref + ": " + diff + "; ";
        }
        // An entry with no references also fails here, since nothing could set matched.
        EXPECT_TRUE(matched) << differences;
    }
}

TEST(BmpSuite, GoodFilesKeepTheirPixelFormat)
{
    QM_SKIP_WITHOUT_TESTDATA("bmpsuite");
    // The run-length files share the format of the plain ones of equal depth, and a palette in a
    // 24-bit file does not make it indexed. Of the 16-bit files only the 565 one is Bit16; the
    // others are Bit15.
    const std::map<std::string, PixelFormat> expected = {
        {"g/pal1.bmp", PixelFormat::Bit1},        {"g/pal4.bmp", PixelFormat::Bit4},
        {"g/pal4rle.bmp", PixelFormat::Bit4},     {"g/pal8.bmp", PixelFormat::Bit8},
        {"g/pal8rle.bmp", PixelFormat::Bit8},     {"g/pal8os2.bmp", PixelFormat::Bit8},
        {"g/rgb16.bmp", PixelFormat::Bit15},      {"g/rgb16bfdef.bmp", PixelFormat::Bit15},
        {"g/rgb16-565.bmp", PixelFormat::Bit16},  {"g/rgb24.bmp", PixelFormat::Bit24},
        {"g/rgb24pal.bmp", PixelFormat::Bit24},   {"g/rgb32.bmp", PixelFormat::Bit32},
        {"g/rgb32bf.bmp", PixelFormat::Bit32},
    };
    for (const auto& [file, format] : expected) {
        SCOPED_TRACE(file);
        EXPECT_EQ(readPicture(testdata("bmpsuite/" + file)).format(), format);
    }
    // The palette is the file's own, not the format's default.
    const Bitmap grey = readPicture(testdata("bmpsuite/g/pal4gs.bmp"));
    // The loop reads entries 0 to 11, so a shorter palette has to end the test here.
    ASSERT_GE(grey.palette().size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        const Color c = grey.palette()[i];
        EXPECT_TRUE(redOf(c) == greenOf(c) && greenOf(c) == blueOf(c)) << i;
    }
}

TEST(BmpSuite, BadFilesFailWithAReason)
{
    QM_SKIP_WITHOUT_TESTDATA("bmpsuite");
    for (const auto& e : group("b")) {
        SCOPED_TRACE(e.file);
        // Only a CommandError counts as a refusal. An exception of another type leaves the loop
        // and fails the test.
        try {
            readPicture(testdata("bmpsuite/" + e.file));
            ADD_FAILURE() << "decoded";
        } catch (const CommandError& error) {
            EXPECT_NE(std::string(error.what()).find("BMP file: "), std::string::npos) << error.what();
        }
    }
}

TEST(BmpSuite, QuestionableFilesDecodeOrFailCleanly)
{
    QM_SKIP_WITHOUT_TESTDATA("bmpsuite");
    int decoded = 0;
    for (const auto& e : group("q")) {
        SCOPED_TRACE(e.file);
        try {
            const Bitmap bitmap = readPicture(testdata("bmpsuite/" + e.file));
            // A file may be refused, but one that decodes must have the size of the suite's
            // picture.
            EXPECT_EQ(bitmap.width(), 127);
            EXPECT_EQ(bitmap.height(), 64);
            ++decoded;
        } catch (const CommandError&) {
        }
    }
    // The layouts this reader supports on purpose (short and long palettes, 2-bit, OS/2 2.x,
    // odd bit fields, 52- and 56-byte headers) must be among the decoded ones.
    for (const char* file : {"q/pal2.bmp", "q/pal8oversizepal.bmp", "q/pal8os2v2.bmp", "q/pal8os2sp.bmp",
                             "q/rgb16-231.bmp", "q/rgb32-111110.bmp", "q/rgb32h52.bmp", "q/rgba32h56.bmp",
                             "q/pal8offs.bmp", "q/rgb24largepal.bmp"}) {
        SCOPED_TRACE(file);
        EXPECT_NO_THROW(readPicture(testdata(std::string("bmpsuite/") + file)));
    }
    EXPECT_GT(decoded, 0);
}

TEST(BmpSuite, SupportedQuestionableFilesMatchTheirReference)
{
    QM_SKIP_WITHOUT_TESTDATA("bmpsuite");
    for (const char* file : {"q/pal2.bmp", "q/pal2color.bmp", "q/pal8oversizepal.bmp", "q/pal8os2v2.bmp",
                             "q/rgb16-231.bmp", "q/rgb16-3103.bmp", "q/rgb32-7187.bmp", "q/pal8offs.bmp"}) {
        SCOPED_TRACE(file);
        // Drops the 2 characters of "q/" and the 4 of ".bmp": "q/pal2.bmp" becomes "pal2".
        const std::string name = std::string(file).substr(2, std::string(file).size() - 6);
        // rfind with position 0 tests for a prefix. The pal8 variants listed here show one and the
        // same picture, so they share a single reference.
        const std::string ref = name.rfind("pal8", 0) == 0 ? "html/pal8.png" : "html/" + name + ".png";
        EXPECT_EQ(differenceFrom(readPicture(testdata(std::string("bmpsuite/") + file)),
                                 QImage(QString::fromStdString(testdata("bmpsuite/" + ref)))),
                  "");
    }
}

// A BMP with a 40-byte header, a one-entry palette and `dataBytes` zero bytes of pixel data.
std::vector<std::uint8_t> headerOnlyBmp(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                        std::uint32_t compression, std::size_t dataBytes)
{
    std::vector<std::uint8_t> f(14 + 40 + 4 + dataBytes, 0);
    // BMP numbers are little-endian: the lowest byte goes first. Offsets count from the start of
    // the file, so the 40-byte header begins at 14.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, std::uint32_t(f.size()));
    put32(10, 14 + 40 + 4);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    f[26] = 1;  // planes
    // Only the low byte is written, which is enough for depths up to 255; the high byte stays 0.
    f[28] = std::uint8_t(bits);
    put32(30, compression);
    // A count of 0 would mean a full palette, 256 entries at 8 bits, while the file has room for
    // just one.
    put32(46, 1);  // colours used
    return f;
}

TEST(BmpReader, RefusesSizesBeyondTheCapOrTheDataBeforeAllocating)
{
    // The first case fits exactly: 3 pixels of 3 bytes pad to 12 bytes a row, and two rows make
    // 24. The 60000 x 4000 case would need 720,000,000 bytes and has 4096. In the RLE8 case 64
    // bytes hold 32 pairs, whose runs cover at most 32 * 255 = 8160 of 256,000,000 pixels.
    const struct {
        std::int32_t width, height;
        std::uint16_t bits;
        std::uint32_t compression;
        std::size_t dataBytes;
        const char* reason;  // nullptr: decodes
    } cases[] = {
        {3, 2, 24, 0, 24, nullptr},
        {70000, 1, 24, 0, 64, "larger than the program accepts"},     // wider than any side allowed
        {16385, 16385, 8, 1, 64, "larger than the program accepts"},  // more pixels than allowed
        {60000, 4000, 24, 0, 4096, "pixel data is cut off"},
        {16000, 16000, 8, 1, 64, "far too short for the bitmap"},    // RLE8
        {16000, 16000, 4, 2, 64, "far too short for the bitmap"},    // RLE4
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> file = headerOnlyBmp(c.width, c.height, c.bits, c.compression, c.dataBytes);
        // The decoding case shows that the builder makes a readable file, so the refusals come
        // from the sizes and not from a malformed header.
        if (!c.reason) {
            const Bitmap b = readBmp(file);
            EXPECT_EQ(b.width(), c.width);
            EXPECT_EQ(b.height(), c.height);
            continue;
        }
        try {
            readBmp(file);
            ADD_FAILURE() << c.width << "x" << c.height << " was read";
        } catch (const CommandError& e) {
            // The reason tells which check refused the file; a refusal for some other cause fails.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace qm
