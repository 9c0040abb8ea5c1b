/*
 * Turns the bytes of a BMP file into a Bitmap in two stages: parseHeader checks the header and
 * fills a Header, then readBmp passes that to the run-length path or the plain-row path. Both
 * paths check the picture size and weigh it against the data present before they allocate. The
 * plain path lets formatFor pick the target format and row conversion, fills the rows and then
 * checks palette indices; the run-length path clears the bitmap and checks indices as it writes
 * them. Later steps rely on bounds that parseHeader has proved, so it has to run first.
 */
#include "image/BmpReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace qm {

namespace {

constexpr const char* Bmp = "BMP";
constexpr std::size_t FileHeaderBytes = 14;

enum Compression : std::uint32_t { CompRgb = 0, CompRle8 = 1, CompRle4 = 2, CompBitFields = 3, CompAlphaBitFields = 6 };

// Assembled byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p. The caller must have checked that the bytes exist.
std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// One colour channel of a bit-fields layout.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;  // largest value of the channel

    // Splits a mask into its position and its largest value: 0x07E0 gives shift 5 and max 63. A
    // zero mask returns early with max 0, which contiguous() then rejects; countr_zero would give
    // it a shift of 32, too far for a 32-bit value.
    static Channel of(std::uint32_t mask)
    {
        Channel c;
        c.mask = mask;
        if (mask == 0) return c;
        c.shift = std::countr_zero(mask);
        c.max = mask >> c.shift;
        return c;
    }
    // A gapless run of ones shares no bit with its successor: 31 & 32 is 0, while 5 & 6 is 4.
    bool contiguous() const { return max != 0 && (max & (max + 1)) == 0; }
    // Maps 0..max to 0..255, rounding by adding half the divisor: with max 31, a value of 16 gives
    // (4080 + 15) / 31 = 132. It divides by max, so contiguous() must have passed first.
    std::uint32_t scaled(std::uint32_t pixel) const { return (((pixel & mask) >> shift) * 255u + max / 2) / max; }
};

// How stored pixels become bitmap pixels.
enum class RowKind { Copy, Widen2To4, BitFields };

// Once parseHeader returns, height is not negative because its sign has moved to topDown, palette
// is filled for 8 bits and fewer, masks for 16 and 32 bits, and pixelOffset lies inside the file.
struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = CompRgb;
    std::uint32_t sizeImage = 0;
    std::vector<Color> palette;
    std::uint32_t masks[3] = {0, 0, 0};
    std::size_t pixelOffset = 0;
};

bool knownHeaderSize(std::uint32_t size)
{
    switch (size) {
    case 12:   // OS/2 1.x and BITMAPCOREHEADER
    case 16:   // OS/2 2.x, shortest form
    case 40:   // BITMAPINFOHEADER
    case 52:   // with the colour masks
    case 56:   // with the alpha mask
    case 64:   // OS/2 2.x, full form
    case 108:  // BITMAPV4HEADER
    case 124:  // BITMAPV5HEADER
        return true;
    default: return false;
    }
}

Header parseHeader(std::span<const std::uint8_t> file)
{
    const std::uint8_t* d = file.data();
    const std::size_t size = file.size();
    // These 26 bytes cover the file header and the shortest info header, enough for the fixed
    // reads up to the header size; longer headers are measured again below.
    if (size < FileHeaderBytes + 12) failRead(Bmp, "the file is too short");
    if (d[0] != 'B' || d[1] != 'M') failRead(Bmp, "the file does not start with a BMP signature");
    // A stated size above the real one is rejected; trailing bytes and a size field of 0 pass.
    if (le32(d + 2) > size) failRead(Bmp, "the file is shorter than its header says");
    const std::uint32_t offBits = le32(d + 10);
    const std::uint32_t headerSize = le32(d + 14);
    if (!knownHeaderSize(headerSize)) failRead(Bmp, "unknown header size");
    if (FileHeaderBytes + headerSize > size) failRead(Bmp, "the header is cut off");
    const std::uint8_t* h = d + FileHeaderBytes;

    Header hd;
    std::uint32_t planes = 0, clrUsed = 0, xDensity = 0, yDensity = 0;
    std::size_t paletteEntryBytes = 4;
    const bool core = headerSize == 12;
    if (core) {
        hd.width = le16(h + 4);
        hd.height = le16(h + 6);
        planes = le16(h + 8);
        hd.bitCount = int(le16(h + 10));
        paletteEntryBytes = 3;
    } else {
        // Signed here, unlike in the 12-byte header, and widened to 64 bits so that negating a
        // height of -2147483648 further down cannot overflow.
        hd.width = std::int32_t(le32(h + 4));
        hd.height = std::int32_t(le32(h + 8));
        planes = le16(h + 12);
        hd.bitCount = int(le16(h + 14));
        // The 16-byte form ends after the bit count, so its compression stays CompRgb and its
        // colour count 0.
        if (headerSize >= 40) {
            hd.compression = le32(h + 16);
            hd.sizeImage = le32(h + 20);
            xDensity = le32(h + 24);
            yDensity = le32(h + 28);
            clrUsed = le32(h + 32);
        }
    }
    const bool os2v2 = headerSize == 16 || headerSize == 64;
    if (planes != 1) failRead(Bmp, "the plane count is not 1");
    if (hd.height < 0) {
        hd.topDown = true;
        hd.height = -hd.height;
    }
    // Integer division puts the limit at a ratio of 100: 7200 against 72 fails, while 7199 against
    // 72 gives 99 times at most and passes. A zero in either field skips the test.
    if (xDensity && yDensity && (std::max(xDensity, yDensity) / 100 >= std::min(xDensity, yDensity)))
        failRead(Bmp, "implausible pixel density");

    switch (hd.bitCount) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: failRead(Bmp, "unsupported bits per pixel");
    }
    switch (hd.compression) {
    case CompRgb: break;
    case CompRle8:
        if (os2v2) failRead(Bmp, "unsupported compression");
        if (hd.bitCount != 8) failRead(Bmp, "RLE8 needs 8 bits per pixel");
        break;
    case CompRle4:
        if (os2v2) failRead(Bmp, "unsupported compression");
        if (hd.bitCount != 4) failRead(Bmp, "RLE4 needs 4 bits per pixel");
        break;
    case CompBitFields:
    case CompAlphaBitFields:
        if (os2v2) failRead(Bmp, "unsupported compression");  // Huffman 1D and RLE24 in OS/2 files
        if (hd.bitCount != 16 && hd.bitCount != 32) failRead(Bmp, "bit fields need 16 or 32 bits per pixel");
        break;
    default: failRead(Bmp, "unsupported compression");
    }
    const bool rle = hd.compression == CompRle8 || hd.compression == CompRle4;
    if (rle && hd.topDown) failRead(Bmp, "a compressed bitmap cannot be stored top-down");

    // Bit-field masks sit inside the longer headers, or right after the 40-byte one.
    std::size_t paletteOffset = FileHeaderBytes + headerSize;
    if (hd.compression == CompBitFields || hd.compression == CompAlphaBitFields) {
        // Offset 40 serves both layouts. After a 40-byte header the masks are extra bytes, so
        // paletteOffset must step over them, alpha mask included; longer headers already count
        // them in headerSize. The alpha mask is not read.
        const std::uint8_t* m = h + 40;
        if (headerSize == 40) {
            const std::size_t maskBytes = hd.compression == CompAlphaBitFields ? 16 : 12;
            if (paletteOffset + maskBytes > size) failRead(Bmp, "the colour masks are cut off");
            paletteOffset += maskBytes;
        }
        for (int i = 0; i < 3; ++i) hd.masks[i] = le32(m + 4 * i);
    } else if (hd.bitCount == 16) {
        // Without stated masks 16-bit pixels are 5-5-5, which formatFor recognises as Bit15 and
        // copies unchanged.
        hd.masks[0] = 0x7C00;
        hd.masks[1] = 0x03E0;
        hd.masks[2] = 0x001F;
    } else if (hd.bitCount == 32) {
        hd.masks[0] = 0xFF0000;
        hd.masks[1] = 0x00FF00;
        hd.masks[2] = 0x0000FF;
    }

    // The palette: as many entries as stated, of which the bitmap keeps what its indices can reach.
    std::uint64_t stated = clrUsed;
    // An unstated count means a full palette unless the gap before the pixels is smaller: 8-bit
    // pixels at 118 with the palette at 54 leave (118 - 54) / 4 = 16 entries.
    if (hd.bitCount <= 8 && stated == 0) {
        stated = std::uint64_t(1) << hd.bitCount;
        // Old files may store fewer entries than the bit depth allows; the bits start where
        // the palette ends.
        if (offBits > paletteOffset) stated = std::min<std::uint64_t>(stated, (offBits - paletteOffset) / paletteEntryBytes);
    }
    // Computed in 64 bits, so a huge stated count fails here instead of wrapping. Above 8 bits the
    // entries are not kept, but they still count towards where the pixels begin when offBits is 0.
    if (paletteOffset + stated * paletteEntryBytes > size) failRead(Bmp, "the palette runs past the end of the file");
    if (hd.bitCount <= 8) {
        // A stated count beyond the reach of the indices is accepted and the surplus skipped: a
        // 4-bit file stating 20 entries keeps 16.
        const std::size_t kept = std::size_t(std::min<std::uint64_t>(stated, std::uint64_t(1) << hd.bitCount));
        if (kept == 0) failRead(Bmp, "the palette is empty");
        hd.palette.reserve(kept);
        for (std::size_t i = 0; i < kept; ++i) {
            const std::uint8_t* e = d + paletteOffset + i * paletteEntryBytes;
            hd.palette.push_back(rgb(e[2], e[1], e[0]));
        }
    }
    if (offBits == 0) hd.pixelOffset = paletteOffset + std::size_t(stated) * paletteEntryBytes;
    else if (offBits < paletteOffset) failRead(Bmp, "the pixel data overlaps the header");
    else hd.pixelOffset = offBits;
    // Keeps pixelOffset below the file size, so that both readers can subtract it from file.size()
    // without wrapping.
    if (hd.pixelOffset >= size) failRead(Bmp, "there is no pixel data");
    if (hd.sizeImage != 0 && hd.pixelOffset + std::uint64_t(hd.sizeImage) > size)
        failRead(Bmp, "the pixel data is shorter than the header says");
    return hd;
}

// Chooses the target format and, through kind, how the rows get there. channels is filled in for
// 16 and 32 bits alone; the other depths return before the masks are looked at.
PixelFormat formatFor(const Header& hd, RowKind& kind, Channel (&channels)[3])
{
    kind = RowKind::Copy;
    switch (hd.bitCount) {
    case 1: return PixelFormat::Bit1;
    case 2: kind = RowKind::Widen2To4; return PixelFormat::Bit4;
    case 4: return PixelFormat::Bit4;
    case 8: return PixelFormat::Bit8;
    case 24: return PixelFormat::Bit24;
    default: break;
    }
    std::uint32_t all = 0;
    for (int i = 0; i < 3; ++i) {
        channels[i] = Channel::of(hd.masks[i]);
        if (!channels[i].contiguous()) failRead(Bmp, "a colour mask is empty or not contiguous");
        // all gathers the bits claimed so far: 0x7C00 followed by 0x0FE0 shares 0x0C00 and fails.
        if (all & hd.masks[i]) failRead(Bmp, "colour masks overlap");
        all |= hd.masks[i];
    }
    if (hd.bitCount == 16) {
        if (all > 0xFFFF) failRead(Bmp, "a colour mask does not fit 16 bits");
        // These two layouts have a Bitmap format of their own and are copied as they are; another
        // one, such as 4-4-4, is scaled to 8 bits per channel in Bit24.
        if (hd.masks[0] == 0x7C00 && hd.masks[1] == 0x03E0 && hd.masks[2] == 0x001F) return PixelFormat::Bit15;
        if (hd.masks[0] == 0xF800 && hd.masks[1] == 0x07E0 && hd.masks[2] == 0x001F) return PixelFormat::Bit16;
        kind = RowKind::BitFields;
        return PixelFormat::Bit24;
    }
    if (hd.masks[0] != 0xFF0000 || hd.masks[1] != 0x00FF00 || hd.masks[2] != 0x0000FF) kind = RowKind::BitFields;
    return PixelFormat::Bit32;
}

// Spreads the four pixels of a byte over two bytes, leftmost pixel in the highest bits: 0xE4 holds
// 3, 2, 1, 0 and becomes 0x32, 0x10. With an odd width the last low nibble is 0, and the source is
// not read for a pixel past the end.
void widen2To4(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    for (int x = 0; x < width; x += 2) {
        const unsigned hi = (src[x >> 2] >> (6 - 2 * (x & 3))) & 3u;
        const unsigned lo = x + 1 < width ? (src[(x + 1) >> 2] >> (6 - 2 * ((x + 1) & 3))) & 3u : 0u;
        dst[x >> 1] = std::uint8_t((hi << 4) | lo);
    }
}

// The channels come as red, green, blue but are stored in reverse, because Bit24 and Bit32 rows
// hold B, G, R. The fourth byte is zeroed, so alpha or unused bits of the file are dropped.
void convertBitFields(const std::uint8_t* src, std::uint8_t* dst, int width, int srcBytes, int dstBytes,
                      const Channel (&c)[3])
{
    for (int x = 0; x < width; ++x, src += srcBytes, dst += dstBytes) {
        const std::uint32_t p = srcBytes == 2 ? le16(src) : le32(src);
        dst[0] = std::uint8_t(c[2].scaled(p));
        dst[1] = std::uint8_t(c[1].scaled(p));
        dst[2] = std::uint8_t(c[0].scaled(p));
        if (dstBytes == 4) dst[3] = 0;
    }
}

// An index outside a short palette has no colour: such a file is damaged.
void checkIndices(const Bitmap& bitmap)
{
    const std::size_t colours = bitmap.palette().size();
    const int bpp = bitmap.bitsPerPixel();
    // A full palette covers every index the depth can hold, so the scan is needed just for short
    // ones, such as 10 colours in 4 bits.
    if (colours >= (std::size_t(1) << bpp)) return;
    const int w = bitmap.width();
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* r = bitmap.row(y);
        for (int x = 0; x < w; ++x) {
            unsigned idx;
            // Packed pixels run from the high bits down: in 4-bit rows an even x is the high
            // nibble, in 1-bit rows x = 0 is bit 7.
            if (bpp == 8) idx = r[x];
            else if (bpp == 4) idx = (x & 1) ? (r[x >> 1] & 0x0Fu) : (r[x >> 1] >> 4);
            else idx = (r[x >> 3] >> (7 - (x & 7))) & 1u;
            if (idx >= colours) failRead(Bmp, "a pixel refers to a colour beyond the palette");
        }
    }
}

Bitmap readUncompressed(std::span<const std::uint8_t> file, const Header& hd, const ReadLimits& limits)
{
    RowKind kind;
    Channel channels[3];
    const PixelFormat format = formatFor(hd, kind, channels);
    // Must come before the stride arithmetic and the casts to int, which take width and height as
    // already checked.
    checkPictureSize(Bmp, hd.width, hd.height, limits);
    // File rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 = 4
    // words make 16 bytes.
    const std::uint64_t srcStride = ((std::uint64_t(hd.width) * std::uint64_t(hd.bitCount) + 31) / 32) * 4;
    // With the whole image known to fit, the row loop needs no further bounds checks on src.
    if (srcStride * std::uint64_t(hd.height) > file.size() - hd.pixelOffset) failRead(Bmp, "the pixel data is cut off");

    const int w = int(hd.width), h = int(hd.height);
    Bitmap bitmap(w, h, format, hd.palette);
    // For RowKind::Copy the bitmap has the file's bit depth, so this padded length equals
    // srcStride. The bitmap's own stride() may be larger.
    const std::size_t copyBytes = bitmap.bytesPerLine();
    const std::uint8_t* src = file.data() + hd.pixelOffset;
    for (int y = 0; y < h; ++y, src += srcStride) {
        // Unless the file is topDown its first row is the bottom one, so it lands in row h - 1.
        std::uint8_t* dst = bitmap.row(hd.topDown ? y : h - 1 - y);
        switch (kind) {
        case RowKind::Copy: std::memcpy(dst, src, copyBytes); break;
        case RowKind::Widen2To4: widen2To4(src, dst, w); break;
        case RowKind::BitFields:
            convertBitFields(src, dst, w, hd.bitCount / 8, format == PixelFormat::Bit32 ? 4 : 3, channels);
            break;
        }
    }
    if (isIndexed(format)) checkIndices(bitmap);
    return bitmap;
}

// Run-length coded 4- and 8-bit bitmaps. Pixels the data skips (deltas, early line and bitmap
// ends) take palette index 0. A run that would leave its row or the bitmap is damage, not
// something to clip.
class RleDecoder {
public:
    RleDecoder(Bitmap& bitmap, bool fourBit) : bitmap_(bitmap), fourBit_(fourBit) {}

    // Reads byte pairs until the end mark: a nonzero first byte is a run length, a zero makes the
    // second byte a command. The bytes left are checked before p advances, and the position before
    // put() is called.
    void decode(const std::uint8_t* p, const std::uint8_t* end)
    {
        const int w = bitmap_.width(), h = bitmap_.height();
        for (;;) {
            if (end - p < 2) failRead(Bmp, "the compressed data ends without an end mark");
            const unsigned count = p[0], value = p[1];
            p += 2;
            if (count > 0) {
                if (x_ + int(count) > w || y_ >= h) failRead(Bmp, "a run goes past the edge of the bitmap");
                // In 4-bit data the value holds two pixels used in turn: the pair 05 12 writes 1,
                // 2, 1, 2, 1.
                for (unsigned i = 0; i < count; ++i) put(fourBit_ ? ((i & 1) ? value & 0x0Fu : value >> 4) : value);
                continue;
            }
            switch (value) {
            case 0:  // end of line
                x_ = 0;
                ++y_;
                // y_ == h is allowed, since the last row may have its own end-of-line code before
                // the end mark. A pixel written after that fails the y_ >= h test.
                if (y_ > h) failRead(Bmp, "the compressed data has more lines than the bitmap");
                break;
            case 1: return;  // end of bitmap
            case 2: {        // move right and up
                if (end - p < 2) failRead(Bmp, "the compressed data is cut off");
                x_ += p[0];
                y_ += p[1];
                p += 2;
                if (x_ > w || y_ > h) failRead(Bmp, "a move goes past the edge of the bitmap");
                break;
            }
            default: {  // a literal run of `value` pixels, padded to whole 16-bit words
                // Here value is 3 to 255. Five 4-bit pixels take (5 + 1) / 2 = 3 bytes, padded to
                // 4; the padding byte is not decoded but must be present.
                const std::size_t bytes = fourBit_ ? (value + 1) / 2 : value;
                const std::size_t padded = (bytes + 1) & ~std::size_t(1);
                if (std::size_t(end - p) < padded) failRead(Bmp, "the compressed data is cut off");
                if (x_ + int(value) > w || y_ >= h) failRead(Bmp, "a run goes past the edge of the bitmap");
                for (unsigned i = 0; i < value; ++i)
                    put(fourBit_ ? ((i & 1) ? p[i >> 1] & 0x0Fu : p[i >> 1] >> 4) : p[i]);
                p += padded;
                break;
            }
            }
        }
    }

private:
    // Writes one index and steps right. The caller has checked that x_ and y_ are inside the
    // bitmap; the row is flipped because y_ grows upwards while rows are stored top first.
    void put(unsigned index)
    {
        if (index >= bitmap_.palette().size()) failRead(Bmp, "a pixel refers to a colour beyond the palette");
        std::uint8_t* r = bitmap_.row(bitmap_.height() - 1 - y_);
        if (fourBit_) {
            std::uint8_t& b = r[x_ >> 1];
            // Replaces one nibble and keeps its neighbour, which may be a pixel already written.
            b = (x_ & 1) ? std::uint8_t((b & 0xF0u) | index) : std::uint8_t((b & 0x0Fu) | (index << 4));
        } else {
            r[x_] = std::uint8_t(index);
        }
        ++x_;
    }

    Bitmap& bitmap_;
    bool fourBit_;
    // Position of the next pixel. Between codes x_ may equal the width and y_ the height, one past
    // the last pixel, so runs test the position before they write.
    int x_ = 0;
    int y_ = 0;  // counted from the bottom row
};

Bitmap readRle(std::span<const std::uint8_t> file, const Header& hd, const ReadLimits& limits)
{
    checkPictureSize(Bmp, hd.width, hd.height, limits);
    const std::size_t available = file.size() - hd.pixelOffset;
    // A stated image size ends the data there, and bytes after it are not decoded; 0 means up to
    // the end of the file.
    const std::size_t length = hd.sizeImage != 0 ? std::min<std::size_t>(hd.sizeImage, available) : available;
    // One byte pair codes at most 255 pixels; allow generously for moves and early ends, but
    // never let a few bytes claim a huge bitmap.
    if (std::uint64_t(hd.width) * std::uint64_t(hd.height) > std::uint64_t(length) * 1024)
        failRead(Bmp, "the compressed data is far too short for the bitmap");
    const bool fourBit = hd.compression == CompRle4;
    Bitmap bitmap(int(hd.width), int(hd.height), fourBit ? PixelFormat::Bit4 : PixelFormat::Bit8, hd.palette);
    // The decoder touches just the pixels it is given, so index 0 for the skipped ones has to be
    // in place beforehand.
    for (int y = 0; y < bitmap.height(); ++y) std::memset(bitmap.row(y), 0, bitmap.bytesPerLine());
    const std::uint8_t* p = file.data() + hd.pixelOffset;
    RleDecoder(bitmap, fourBit).decode(p, p + length);
    return bitmap;
}

}  // namespace

// Looks at the signature alone, so true does not mean that readBmp will succeed. Empty or one-byte
// input gives false.
bool looksLikeBmp(std::span<const std::uint8_t> file)
{
    return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

Bitmap readBmp(std::span<const std::uint8_t> file, const ReadLimits& limits)
{
    const Header hd = parseHeader(file);
    // parseHeader has already matched these codes to their bit depth, so readRle can take the
    // pixel format from the compression alone.
    if (hd.compression == CompRle8 || hd.compression == CompRle4) return readRle(file, hd, limits);
    return readUncompressed(file, hd, limits);
}

}  // namespace qm
