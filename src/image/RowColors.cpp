/*
 * Decodes one bitmap row into colours. The format is examined once per row and each layout has its
 * own tight loop; indexed layouts go through a lookup table, the others are unpacked straight from
 * the bytes.
 */
#include "image/RowColors.h"

#include <array>

namespace qm {

namespace {

// Expands 5 and 6 bit channels the way Bitmap does, so both read the same colours.
constexpr unsigned expand5(unsigned v) { return (v << 3) | (v >> 2); }
// The top bits are repeated at the bottom so that the full range is reached: 63 becomes 252 | 3 =
// 255, where a plain shift would stop at 252.
constexpr unsigned expand6(unsigned v) { return (v << 2) | (v >> 4); }

void readIndexed(const Bitmap& bitmap, const std::uint8_t* p, Color* out)
{
    // With 256 entries any byte is a valid position, so the loops need no check against the
    // palette's size.
    std::array<Color, 256> lut{};  // missing entries read as black
    const auto& palette = bitmap.palette();
    for (std::size_t i = 0; i < palette.size() && i < lut.size(); ++i) lut[i] = palette[i];
    const int w = bitmap.width();
    switch (bitmap.format()) {
    case PixelFormat::Bit1:
        for (int x = 0; x < w; ++x) out[x] = lut[(p[x >> 3] >> (7 - (x & 7))) & 1u];
        break;
    case PixelFormat::Bit4:
        for (int x = 0; x < w; ++x) out[x] = lut[(x & 1) ? (p[x >> 1] & 0x0Fu) : (p[x >> 1] >> 4)];
        break;
    default:
        for (int x = 0; x < w; ++x) out[x] = lut[p[x]];
        break;
    }
}

}  // namespace

void readRowColors(const Bitmap& bitmap, int y, Color* out)
{
    const std::uint8_t* p = bitmap.row(y);
    const int w = bitmap.width();
    switch (bitmap.format()) {
    case PixelFormat::Bit1:
    case PixelFormat::Bit4:
    case PixelFormat::Bit8: readIndexed(bitmap, p, out); return;
    case PixelFormat::Bit15:
        for (int x = 0; x < w; ++x, p += 2) {
            // Put together byte by byte, low byte first, so the result depends on neither the
            // machine's byte order nor alignment.
            const unsigned v = unsigned(p[0]) | (unsigned(p[1]) << 8);
            out[x] = rgb(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
        }
        return;
    case PixelFormat::Bit16:
        for (int x = 0; x < w; ++x, p += 2) {
            const unsigned v = unsigned(p[0]) | (unsigned(p[1]) << 8);
            out[x] = rgb(expand5((v >> 11) & 31), expand6((v >> 5) & 63), expand5(v & 31));
        }
        return;
    case PixelFormat::Bit24:
        // Blue is stored first, so red comes from the third byte.
        for (int x = 0; x < w; ++x, p += 3) out[x] = rgb(p[2], p[1], p[0]);
        return;
    case PixelFormat::Bit32:
    case PixelFormat::Device:
        // The fourth byte is stepped over and does not reach the colour.
        for (int x = 0; x < w; ++x, p += 4) out[x] = rgb(p[2], p[1], p[0]);
        return;
    }
}

}  // namespace qm
