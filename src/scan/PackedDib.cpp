/*
 * Turns a packed bitmap from a native scan into a Bitmap with its top row first. Both public
 * functions rest on readLayout, which checks the header and works out where the pixels start and
 * how long the image is; decodePackedDib compares that length with the bytes it was given before
 * it touches masks, colours or pixels. Palette images and direct-colour images whose layout a
 * Bitmap can hold end in one shared row copy, while bit fields with other masks are unpacked to 24
 * bits and skip it.
 */
#include "scan/PackedDib.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace qm {

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;

std::uint32_t u32(const std::uint8_t* p)
{
    // Built byte by byte, so the little-endian value comes out right on any host and at any
    // alignment; the casts keep a high top byte from being shifted into the sign of an int.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::int32_t i32(const std::uint8_t* p) { return std::int32_t(u32(p)); }
std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

struct Layout {
    int width = 0;
    int height = 0;  // always positive
    bool topDown = false;
    int bitCount = 0;
    bool bitFields = false;
    std::size_t colourCount = 0;
    std::size_t rowBytes = 0;
    std::size_t pixelOffset = 0;
    std::size_t totalBytes = 0;
};

std::size_t addChecked(std::size_t a, std::size_t b)
{
    if (a > std::numeric_limits<std::size_t>::max() - b) throw PackedDibError("Native image too large");
    return a + b;
}

std::size_t mulChecked(std::size_t a, std::size_t b)
{
    if (b != 0 && a > std::numeric_limits<std::size_t>::max() / b) throw PackedDibError("Native image too large");
    return a * b;
}

Layout readLayout(const std::uint8_t* p)
{
    // The caller must already know that 40 bytes are readable, since nothing here can check it.
    const std::uint32_t headerSize = u32(p);
    if (headerSize != PackedDibHeaderBytes)
        throw PackedDibError("Native image is not a packed DIB (header of " + std::to_string(headerSize) +
                             " bytes instead of 40)");
    Layout l;
    const std::int32_t width = i32(p + 4);
    const std::int32_t height = i32(p + 8);
    const std::uint16_t planes = u16(p + 12);
    l.bitCount = u16(p + 14);
    const std::uint32_t compression = u32(p + 16);
    const std::uint32_t coloursUsed = u32(p + 32);

    // The smallest 32-bit height is refused because negating it for a top-down image would
    // overflow.
    if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min())
        throw PackedDibError("Native image has no pixels or an invalid size");
    if (planes != 1) throw PackedDibError("Native image has more than one plane");
    l.width = width;
    l.height = height < 0 ? -height : height;
    l.topDown = height < 0;

    switch (l.bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (compression != BI_RGB) throw PackedDibError("Native image is compressed");
        break;
    case 16:
    case 32:
        if (compression != BI_RGB && compression != BI_BITFIELDS) throw PackedDibError("Native image is compressed");
        l.bitFields = compression == BI_BITFIELDS;
        break;
    default: throw PackedDibError("Native image has an unsupported depth of " + std::to_string(l.bitCount) + " bits");
    }

    if (l.bitCount <= 8) {
        const std::size_t most = std::size_t(1) << l.bitCount;
        if (coloursUsed > most) throw PackedDibError("Native image has more colours than its depth allows");
        // Zero means a full table, so a 4-bit image without a count has 16 colours.
        l.colourCount = coloursUsed ? coloursUsed : most;
    } else {
        // Direct-colour images may carry an optional table, which drawing ignores.
        if (coloursUsed > 256) throw PackedDibError("Native image has an oversized colour table");
        l.colourCount = coloursUsed;
    }

    // Source rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, which round
    // up to 8 words or 32 bytes.
    l.rowBytes = mulChecked((mulChecked(std::size_t(l.width), std::size_t(l.bitCount)) + 31) / 32, 4);
    // An 8-bit image with a full table starts its pixels at 40 + 1024 = 1064, a 16-bit one with
    // masks and no table at 40 + 12 = 52.
    l.pixelOffset = PackedDibHeaderBytes + (l.bitFields ? 12 : 0) + 4 * l.colourCount;
    l.totalBytes = addChecked(l.pixelOffset, mulChecked(l.rowBytes, std::size_t(l.height)));
    return l;
}

PixelFormat directFormat(int bitCount) { return bitCount == 16 ? PixelFormat::Bit15 : bitCount == 24 ? PixelFormat::Bit24 : PixelFormat::Bit32; }

// One colour channel of a bit-field image: where it sits and how wide it is.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t m) : mask(m)
    {
        // An absent channel keeps max at 0, which value() answers with 0 instead of dividing by
        // it.
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = m >> shift;
        // A run of ones plus one shares no bit with itself, as with 31 and 32; a mask of 5 leaves
        // 5 & 6 = 4 and is refused.
        if ((max & (max + 1)) != 0) throw PackedDibError("Native image has a non-contiguous colour mask");
    }
    unsigned value(std::uint32_t raw) const
    {
        if (max == 0) return 0;
        // Scales to 0 to 255 with rounding: with mask 0xF800, a field of 16 gives (16 * 255 + 15)
        // / 31 = 132. The product is taken in 64 bits because a wide mask would overflow 32.
        return unsigned((std::uint64_t((raw & mask) >> shift) * 255 + max / 2) / max);
    }
};

// Bit-field images in the layouts our bitmaps hold are copied row by row; any other masks are
// unpacked channel by channel into 24 bits.
Bitmap decodeBitFields(const std::uint8_t* data, const Layout& l)
{
    const std::uint32_t red = u32(data + PackedDibHeaderBytes), green = u32(data + PackedDibHeaderBytes + 4),
                        blue = u32(data + PackedDibHeaderBytes + 8);
    // These three returns hand back a bitmap without its pixels; decodePackedDib sees that the
    // format is not Bit24 and copies the rows itself.
    if (l.bitCount == 16 && red == 0x7C00 && green == 0x03E0 && blue == 0x001F) return Bitmap(l.width, l.height, PixelFormat::Bit15);
    if (l.bitCount == 16 && red == 0xF800 && green == 0x07E0 && blue == 0x001F) return Bitmap(l.width, l.height, PixelFormat::Bit16);
    if (l.bitCount == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF) return Bitmap(l.width, l.height, PixelFormat::Bit32);

    const Channel r(red), g(green), b(blue);
    Bitmap out(l.width, l.height, PixelFormat::Bit24);
    const std::size_t bytes = std::size_t(l.bitCount / 8);
    for (int y = 0; y < l.height; ++y) {
        // Bottom-up rows are read from the end: with a height of 3, output row 0 comes from source
        // row 2.
        const int sourceRow = l.topDown ? y : l.height - 1 - y;
        const std::uint8_t* in = data + l.pixelOffset + std::size_t(sourceRow) * l.rowBytes;
        std::uint8_t* o = out.row(y);
        for (int x = 0; x < l.width; ++x, in += bytes, o += 3) {
            // Only depths of 16 and 32 can have bit fields, so a pixel is either 2 or 4 bytes.
            const std::uint32_t raw = bytes == 2 ? u16(in) : u32(in);
            o[0] = std::uint8_t(b.value(raw));
            o[1] = std::uint8_t(g.value(raw));
            o[2] = std::uint8_t(r.value(raw));
        }
    }
    return out;
}

}  // namespace

std::size_t packedDibSize(const std::uint8_t* data) { return readLayout(data).totalBytes; }

Bitmap decodePackedDib(const std::uint8_t* data, std::size_t size)
{
    if (size < PackedDibHeaderBytes) throw PackedDibError("Native image is shorter than its header");
    const Layout l = readLayout(data);
    // From here on the masks, the colour table and every pixel row are known to lie within size,
    // as totalBytes counts them all.
    if (size < l.totalBytes) throw PackedDibError("Native image is shorter than its header announces");
    if (l.width > std::numeric_limits<int>::max() || l.height > std::numeric_limits<int>::max())
        throw PackedDibError("Native image too large");

    Bitmap out;
    if (l.bitCount <= 8) {
        std::vector<Color> palette(l.colourCount);
        const std::uint8_t* quad = data + PackedDibHeaderBytes;
        // Table entries are stored blue, green, red and a fourth byte that is not used.
        for (std::size_t i = 0; i < l.colourCount; ++i, quad += 4) palette[i] = rgb(quad[2], quad[1], quad[0]);
        const PixelFormat format = l.bitCount == 1 ? PixelFormat::Bit1 : l.bitCount == 4 ? PixelFormat::Bit4 : PixelFormat::Bit8;
        out = Bitmap(l.width, l.height, format, std::move(palette));
    } else if (l.bitFields) {
        out = decodeBitFields(data, l);
        // Bit24 can only mean that the channels were unpacked, so the pixels are complete; copying
        // the source rows over them would spoil them.
        if (out.format() == PixelFormat::Bit24) return out;
    } else {
        out = Bitmap(l.width, l.height, directFormat(l.bitCount));
    }

    // Same depth and layout: whole rows are copied, turning a bottom-up image the right way up.
    const std::size_t n = std::min(out.bytesPerLine(), l.rowBytes);
    for (int y = 0; y < l.height; ++y) {
        const int sourceRow = l.topDown ? y : l.height - 1 - y;
        std::memcpy(out.row(y), data + l.pixelOffset + std::size_t(sourceRow) * l.rowBytes, n);
    }
    return out;
}

}  // namespace qm
