// TIFF native transfers: files written by libtiff in the layouts sources use, read back from
// memory with the size found by following the file's own directory.
#include "scan/PackedDib.h"
#include "scan/TiffImage.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace qm;

namespace {

// One case of the parameterised test. With H = 13, rowsPerStrip decides how the pixels are split:
// 4 gives strips of 4, 4, 4 and 1 rows, 13 a single strip, so short last strips are read too.
struct Layout {
    const char* name;
    const char* mode;  // "w" little-endian, "wb" big-endian
    int samples;
    int bits;
    int photometric;
    int rowsPerStrip;
};

// googletest finds this overload through the argument's namespace and prints the name instead of
// the struct's raw bytes.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

constexpr int W = 21, H = 13;

// Both the writer and the check take their pixels from here. The largest grey value is 20 * 9 + 12
// = 192 and the largest red 20 * 11 = 220, so no sample overflows its byte; a larger W or H could
// change that.
Color expected(const Layout& l, int x, int y)
{
    // Pixel (0, 0) is white when the photometric is MINISBLACK and black when it is MINISWHITE.
    if (l.bits == 1) return ((x + y) % 3 == 0) == (l.photometric == PHOTOMETRIC_MINISBLACK) ? White : Black;
    if (l.samples == 1) return rgb(x * 9 + y, x * 9 + y, x * 9 + y);
    return rgb(x * 11, y * 17, x + y);
}

std::vector<std::uint8_t> writeTiff(const Layout& l)
{
    const std::string path = testing::TempDir() + "native-" + l.name + ".tif";
    TIFF* tif = TIFFOpen(path.c_str(), l.mode);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
    // The scanline size follows from the fields set above, so it is asked for last: 63 bytes for
    // RGB, 21 for grey, 3 for line art.
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(tif)));
    for (int y = 0; y < H; ++y) {
        // The line art branch only sets bits, so those of the previous row must go first.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < W; ++x) {
            const Color c = expected(l, x, y);
            if (l.bits == 1) {
                // A set bit means white under MINISBLACK and black under MINISWHITE. Together with
                // expected(), both layouts store the same bits, and only the tag tells the reader
                // which colour they are.
                const bool set = (c == White) == (l.photometric == PHOTOMETRIC_MINISBLACK);
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in row[1].
                if (set) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            } else if (l.samples == 1) {
                row[x] = std::uint8_t(redOf(c));
            } else {
                row[3 * x] = std::uint8_t(redOf(c));
                row[3 * x + 1] = std::uint8_t(greenOf(c));
                row[3 * x + 2] = std::uint8_t(blueOf(c));
            }
        }
        TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0);
    }
    // Closing writes the directory, so the file is complete only from here on.
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::remove(path.c_str());
    return bytes;
}

class TiffLayout : public testing::TestWithParam<Layout> {};

TEST_P(TiffLayout, IsReadWholeFromItsOwnDirectory)
{
    const std::vector<std::uint8_t> file = writeTiff(GetParam());
    ASSERT_TRUE(isTiff(file.data()));
    // tiffSize is given no length, so it has to reach the file's last byte through the directory
    // alone.
    EXPECT_EQ(tiffSize(file.data()), file.size());
    const Bitmap image = decodeTiff(file.data(), tiffSize(file.data()));
    ASSERT_EQ(image.width(), W);
    ASSERT_EQ(image.height(), H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(image.pixel(x, y), expected(GetParam(), x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffLayout,
    testing::Values(Layout{"RgbLittleEndian", "w", 3, 8, PHOTOMETRIC_RGB, 4},
                    Layout{"RgbBigEndian", "wb", 3, 8, PHOTOMETRIC_RGB, 13},
                    Layout{"Grey", "w", 1, 8, PHOTOMETRIC_MINISBLACK, 5},
                    Layout{"LineArtWhiteIsZero", "wb", 1, 1, PHOTOMETRIC_MINISWHITE, 2}),
    [](const auto& info) { return info.param.name; });

TEST(TiffImage, ACutFileIsRefusedWithAMessage)
{
    const std::vector<std::uint8_t> file = writeTiff({"Cut", "w", 3, 8, PHOTOMETRIC_RGB, 13});
    // The single strip holds 21 * 13 * 3 = 819 bytes of pixels, far more than the 64 passed here.
    EXPECT_THROW(decodeTiff(file.data(), 64), PackedDibError);
    const std::uint8_t dib[4] = {40, 0, 0, 0};
    EXPECT_FALSE(isTiff(dib));
}

// Sets the first value of an entry in the first directory of a little-endian file.
void setEntry(std::vector<std::uint8_t>& file, std::uint16_t tag, std::uint32_t value)
{
    const auto u16 = [&](std::size_t at) { return std::uint32_t(file[at] | file[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Bytes 4 to 7 of the header give the offset of the first directory: a two-byte count, then
    // entries of twelve bytes.
    const std::size_t ifd = u32(4);
    for (std::size_t e = ifd + 2; e < ifd + 2 + 12 * std::size_t(u16(ifd)); e += 12) {
        if (u16(e) != tag) continue;
        // Type 3 is SHORT, two bytes a value; other types are taken as four bytes wide.
        const std::size_t bytes = u16(e + 2) == 3 ? 2 : 4;
        // Values of up to four bytes in total lie in the entry itself, longer ones where it
        // points. Three strip offsets take at least six bytes, so they lie elsewhere.
        const std::size_t at = bytes * u32(e + 4) > 4 ? u32(e + 8) : e + 8;
        if (bytes == 2) {
            ASSERT_LE(value, 0xFFFFu);
        }
        for (std::size_t i = 0; i < bytes; ++i) file[at + i] = std::uint8_t(value >> (8 * i));
        return;
    }
    FAIL() << "no entry " << tag;
}

// A directory that names image data the file does not hold is refused before the pixels are
// allocated (a damaged transfer of a few hundred bytes may claim over a hundred megapixels).
TEST(TiffImage, ImageDataMissingOrBeyondTheEndIsRefused)
{
    // Strips of five rows: libtiff mends the byte counts of an uncompressed file's first strip by itself.
    const std::vector<std::uint8_t> good = writeTiff({"Strips", "w", 3, 8, PHOTOMETRIC_RGB, 5});
    // Shows that the undamaged file decodes, so a refusal below comes from the one entry changed.
    ASSERT_NO_THROW(decodeTiff(good.data(), good.size()));
    const struct {
        const char* what;
        std::uint16_t tag;
        std::uint32_t value;
    } damages[] = {
        {"strip starting past the end", TIFFTAG_STRIPOFFSETS, 0xFFFF},
        {"strip of no bytes", TIFFTAG_STRIPBYTECOUNTS, 0},
        {"more rows than the strip holds", TIFFTAG_IMAGELENGTH, 9000},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<std::uint8_t> file = good;
        setEntry(file, d.tag, d.value);
        try {
            decodeTiff(file.data(), file.size());
            ADD_FAILURE() << "decoded";
        } catch (const PackedDibError& e) {
            EXPECT_NE(std::string(e.what()).find("image data missing or beyond its end"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
