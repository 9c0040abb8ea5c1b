/*
 * Checks decodePackedDib and packedDibSize with BMP files of the bmpsuite folder, their file
 * header cut off, and with small images built in memory. decodeBmpFile hands the suite's files to
 * the decoder; the good ones are compared pixel by pixel with a reference picture that QImage
 * loads, the others are expected to be refused or at least to end in a picture or a
 * PackedDibError. Dib writes header fields at their offsets, so that a test can spoil one thing
 * and keep the rest in order.
 */
#include "../TestData.h"

#include "scan/PackedDib.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace qm;

namespace {

const std::string Suite = std::string(QUILTMARK_TESTDATA) + "/bmpsuite/";

// A file that cannot be opened gives an empty vector, which decodeBmpFile then refuses as a short
// file.
std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A BMP file without its 14-byte file header is a packed DIB when the rows follow the colour table.
Bitmap decodeBmpFile(const std::string& path)
{
    const std::vector<std::uint8_t> file = readFile(path);
    // Has to come before the subtraction below: sizes are unsigned, so a file of 10 bytes would
    // announce a huge length instead of -4.
    if (file.size() < 14) throw PackedDibError("short file");
    return decodePackedDib(file.data() + 14, file.size() - 14);
}

struct SuiteCase {
    const char* file;
    const char* reference;
    PixelFormat format;
    int tolerance = 0;  // 5- and 6-bit channels widen to 8 bits by another rounding than the reference's
};

void PrintTo(const SuiteCase& c, std::ostream* os) { *os << c.file; }

class BmpSuiteGood : public testing::TestWithParam<SuiteCase> {};

TEST_P(BmpSuiteGood, DecodesToTheReferenceImage)
{
    QM_SKIP_WITHOUT_TESTDATA("bmpsuite");
    const SuiteCase& c = GetParam();
    const Bitmap image = decodeBmpFile(Suite + c.file);
    QImage reference(QString::fromStdString(Suite + c.reference));
    ASSERT_FALSE(reference.isNull());
    reference = reference.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image.format(), c.format);
    ASSERT_EQ(image.width(), reference.width());
    ASSERT_EQ(image.height(), reference.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Color got = image.pixel(x, y), want = Color(reference.pixel(x, y) & 0xFFFFFF);
            // The channels become int first, so that a difference can be negative. The 5-bit value
            // 3, for example, widens to 24 by repeating its high bits and to 25 by rounding 3 *
            // 255 / 31, a difference of 1.
            const int worst = std::max({std::abs(int(redOf(got)) - int(redOf(want))),
                                        std::abs(int(greenOf(got)) - int(greenOf(want))),
                                        std::abs(int(blueOf(got)) - int(blueOf(want)))});
            ASSERT_LE(worst, c.tolerance) << "at " << x << "," << y << ": " << std::hex << got << " vs " << want;
        }
}

// Files that store the same picture in another way share a reference. The format is checked too:
// rgb32bf.bmp has to come out as Bit24, while rgb32.bmp and rgb32bfdef.bmp stay Bit32.
INSTANTIATE_TEST_SUITE_P(
    Files, BmpSuiteGood,
    testing::Values(SuiteCase{"g/pal1.bmp", "html/pal1.png", PixelFormat::Bit1},
                    SuiteCase{"g/pal1bg.bmp", "html/pal1bg.png", PixelFormat::Bit1},
                    SuiteCase{"g/pal1wb.bmp", "html/pal1.png", PixelFormat::Bit1},
                    SuiteCase{"g/pal4.bmp", "html/pal4.png", PixelFormat::Bit4},
                    SuiteCase{"g/pal4gs.bmp", "html/pal4gs.png", PixelFormat::Bit4},
                    SuiteCase{"g/pal8.bmp", "html/pal8.png", PixelFormat::Bit8},
                    SuiteCase{"g/pal8-0.bmp", "html/pal8.png", PixelFormat::Bit8},
                    SuiteCase{"g/pal8gs.bmp", "html/pal8gs.png", PixelFormat::Bit8},
                    SuiteCase{"g/pal8topdown.bmp", "html/pal8.png", PixelFormat::Bit8},
                    SuiteCase{"g/pal8w124.bmp", "html/pal8w124.png", PixelFormat::Bit8},
                    SuiteCase{"g/pal8w125.bmp", "html/pal8w125.png", PixelFormat::Bit8},
                    SuiteCase{"g/pal8w126.bmp", "html/pal8w126.png", PixelFormat::Bit8},
                    SuiteCase{"g/rgb16.bmp", "html/rgb16.png", PixelFormat::Bit15, 1},
                    SuiteCase{"g/rgb16bfdef.bmp", "html/rgb16.png", PixelFormat::Bit15, 1},
                    SuiteCase{"g/rgb16-565.bmp", "html/rgb16-565.png", PixelFormat::Bit16, 1},
                    SuiteCase{"g/rgb24.bmp", "html/rgb24.png", PixelFormat::Bit24},
                    SuiteCase{"g/rgb24pal.bmp", "html/rgb24.png", PixelFormat::Bit24},
                    SuiteCase{"g/rgb32.bmp", "html/rgb24.png", PixelFormat::Bit32},
                    SuiteCase{"g/rgb32bfdef.bmp", "html/rgb24.png", PixelFormat::Bit32},
                    SuiteCase{"g/rgb32bf.bmp", "html/rgb24.png", PixelFormat::Bit24}));

TEST(PackedDib, OtherHeadersAndCompressedImagesAreRefused)
{
    QM_SKIP_WITHOUT_TESTDATA("bmpsuite");
    for (const char* file : {"g/pal8os2.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp"}) {
        SCOPED_TRACE(file);
        // Caught by hand because the message counts too; ADD_FAILURE does not leave the loop, so
        // the remaining files are still tried.
        try {
            decodeBmpFile(Suite + file);
            ADD_FAILURE() << "decoded";
        } catch (const PackedDibError& e) {
            EXPECT_NE(std::string(e.what()).find("not a packed DIB"), std::string::npos) << e.what();
        }
    }
    for (const char* file : {"g/pal4rle.bmp", "g/pal8rle.bmp"}) EXPECT_THROW(decodeBmpFile(Suite + file), PackedDibError) << file;
}

// Damaged images either decode or are refused; nothing is read beyond the bytes given, which
// the sanitizer build checks.
TEST(PackedDib, DamagedFilesFailCleanly)
{
    QM_SKIP_WITHOUT_TESTDATA("bmpsuite");
    for (const auto& entry : std::filesystem::directory_iterator(Suite + "b")) {
        SCOPED_TRACE(entry.path().string());
        try {
            // A PackedDibError is as good as a picture here; an exception of another type gets
            // past the catch and fails the test.
            const Bitmap image = decodeBmpFile(entry.path().string());
            EXPECT_GT(image.width(), 0);
        } catch (const PackedDibError&) {
        }
    }
    for (const char* refused : {"b/badbitcount.bmp", "b/badplanes.bmp", "b/badwidth.bmp", "b/reallybig.bmp",
                                "b/shortfile.bmp", "b/badpalettesize.bmp"})
        EXPECT_THROW(decodeBmpFile(Suite + refused), PackedDibError) << refused;
}

// A small packed DIB written field by field.
struct Dib {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(40);
    // Writes the low n bytes of v, lowest first, and grows the buffer with zeros when needed:
    // put(14, 16, 2) stores 0x10 and 0x00.
    void put(std::size_t at, std::uint32_t v, int n = 4)
    {
        if (bytes.size() < at + std::size_t(n)) bytes.resize(at + std::size_t(n));
        for (int i = 0; i < n; ++i) bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    }
    // Fills in the header only; masks, colour table and rows are the caller's to append. A height
    // of -2 is stored as 0xFFFFFFFE, which marks rows stored from the top.
    Dib(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression = 0)
    {
        put(0, 40);
        put(4, std::uint32_t(width));
        put(8, std::uint32_t(height));
        put(12, 1, 2);
        put(14, std::uint32_t(bits), 2);
        put(16, compression);
    }
    void append(std::uint32_t v, int n) { put(bytes.size(), v, n); }
};

TEST(PackedDib, BitFieldImagesOfAnyChannelLayoutDecode)
{
    // 16-bit 5-6-5, top-down: the first row stored is the top row.
    Dib d565(2, -2, 16, 3);
    // Compression 3 puts the red, green and blue masks right behind the header. Two pixels of 2
    // bytes fill a row's 4 bytes, so the rows need no padding.
    d565.append(0xF800, 4);
    d565.append(0x07E0, 4);
    d565.append(0x001F, 4);
    for (std::uint32_t v : {0xF800u, 0x07E0u, 0x001Fu, 0xFFFFu}) d565.append(v, 2);
    const Bitmap a = decodePackedDib(d565.bytes.data(), d565.bytes.size());
    EXPECT_EQ(a.format(), PixelFormat::Bit16);
    EXPECT_EQ(a.pixel(0, 0), rgb(255, 0, 0));
    EXPECT_EQ(a.pixel(1, 0), rgb(0, 255, 0));
    EXPECT_EQ(a.pixel(0, 1), rgb(0, 0, 255));
    EXPECT_EQ(a.pixel(1, 1), White);

    // 32 bits with red in the low byte and a 4-bit green: unpacked channel by channel.
    Dib odd(1, 1, 32, 3);
    odd.append(0x000000FF, 4);
    odd.append(0x00000F00, 4);
    odd.append(0x00FF0000, 4);
    odd.append(0x00800F40, 4);
    const Bitmap b = decodePackedDib(odd.bytes.data(), odd.bytes.size());
    EXPECT_EQ(b.pixel(0, 0), rgb(0x40, 0xFF, 0x80));
}

TEST(PackedDib, MalformedHeadersAreRefused)
{
    struct Case {
        const char* what;
        Dib dib;
    };
    // The red mask has a gap between its bits, 0xF000 and 0x000F. The pixel's row is present, so
    // the refusal has to come from the mask.
    Dib nonContiguous(1, 1, 16, 3);
    nonContiguous.append(0xF00F, 4);
    nonContiguous.append(0x00F0, 4);
    nonContiguous.append(0x0F00, 4);
    nonContiguous.append(0, 4);
    Dib tooManyColours(1, 1, 4);
    // Offset 32 holds the number of colours. The buffer has room for all 17 entries and the row,
    // so its length is no reason to refuse it.
    tooManyColours.put(32, 17);
    tooManyColours.bytes.resize(40 + 17 * 4 + 4);
    Dib rowsMissing(4, 4, 24);
    rowsMissing.bytes.resize(40 + 3 * 12);
    Dib noColourTable(1, 1, 8);
    noColourTable.bytes.resize(44);
    Dib twoBits(1, 1, 2);
    twoBits.bytes.resize(48);
    Dib rle(1, 1, 8, 1);
    rle.bytes.resize(40 + 1024 + 4);
    // With no width or no height the rows take no bytes, so a length check alone would let these
    // two pass.
    Dib noWidth(0, 1, 24);
    Dib noHeight(1, 0, 24);
    Dib planes(1, 1, 24);
    planes.put(12, 2, 2);
    planes.bytes.resize(44);

    const Case cases[] = {{"non-contiguous mask", nonContiguous}, {"more colours than 4 bits hold", tooManyColours},
                          {"rows missing", rowsMissing},           {"colour table missing", noColourTable},
                          {"2 bits per pixel", twoBits},           {"RLE8", rle},
                          {"zero width", noWidth},                 {"zero height", noHeight},
                          {"two planes", planes}};
    for (const Case& c : cases) EXPECT_THROW(decodePackedDib(c.dib.bytes.data(), c.dib.bytes.size()), PackedDibError) << c.what;

    const Dib shortHeader(1, 1, 24);
    // The buffer does hold 40 bytes, but the length given is one short of the header.
    EXPECT_THROW(decodePackedDib(shortHeader.bytes.data(), 39), PackedDibError);
}

TEST(PackedDib, TheAnnouncedSizeCoversHeaderMasksTableAndPaddedRows)
{
    Dib d(5, -3, 4);  // 16 colours, rows of 3 bytes padded to 4
    d.put(32, 0);
    // packedDibSize gets no length and the buffer ends after the header, so the header alone has
    // to give the size. A colour count of 0 stands for the full 16, and the negative height counts
    // as 3 rows: 40 + 64 + 12 = 116.
    EXPECT_EQ(packedDibSize(d.bytes.data()), 40u + 16 * 4 + 3 * 4);
    Dib f(3, 2, 16, 3);  // masks, rows of 6 bytes padded to 8
    EXPECT_EQ(packedDibSize(f.bytes.data()), 40u + 12 + 2 * 8);
}

}  // namespace
