/*
 * Turns a run of pixels into 4-byte words along one of three paths: four-byte rows are handed back
 * in place, 24-bit pixels are packed into scratch, and narrower ones are looked up in a colour
 * table. colors() picks the path and calls prepare() just before a lookup, so that the table
 * matches the bitmap at hand.
 */
#include "stitch/RowColorReader.h"

namespace qm {

namespace {

bool isFourByte(PixelFormat format) { return format == PixelFormat::Bit32 || format == PixelFormat::Device; }

// The colour of every raw value of a 1 to 16-bit format, read through a bitmap that holds
// each raw value once, so that the colours are exactly what the bitmap reads.
std::vector<Color> rawValueColors(PixelFormat format, const std::vector<Color>& palette)
{
    const int bits = bitsPerPixel(format);
    const int values = 1 << bits;
    Bitmap probe(values, 1, format);
    probe.setPalette(palette);
    std::uint8_t* raw = probe.row(0);
    for (int v = 0; v < values; ++v) {
        switch (bits) {
        case 1:
            // The leftmost pixel is the highest bit: v = 1 sets 0x80 >> 1 = 0x40.
            if (v) raw[v >> 3] |= std::uint8_t(0x80u >> (v & 7));
            else raw[0] = 0;
            break;
        // An even v writes the high half and clears the low one, which the next v fills: 4 gives
        // 0x40, then 5 gives 0x45. The values must therefore come in rising order.
        case 4: raw[v >> 1] = std::uint8_t((v & 1) ? (raw[v >> 1] & 0xF0u) | unsigned(v) : unsigned(v) << 4); break;
        case 8: raw[v] = std::uint8_t(v); break;
        default:
            raw[2 * v] = std::uint8_t(v);
            raw[2 * v + 1] = std::uint8_t(v >> 8);
            break;
        }
    }
    std::vector<Color> colors(static_cast<std::size_t>(values));
    for (int v = 0; v < values; ++v) colors[std::size_t(v)] = probe.pixel(v, 0);
    return colors;
}

}  // namespace

void RowColorReader::prepare(const Bitmap& bitmap)
{
    // An empty table means nothing has been built yet. The palette counts only for indexed
    // formats.
    if (!table_.empty() && tableFormat_ == bitmap.format() &&
        (!isIndexed(bitmap.format()) || tablePalette_ == bitmap.palette()))
        return;
    tableFormat_ = bitmap.format();
    tablePalette_ = isIndexed(bitmap.format()) ? bitmap.palette() : std::vector<Color>{};
    table_ = rawValueColors(tableFormat_, tablePalette_);
}

const std::uint8_t* RowColorReader::colors(const Bitmap& bitmap, int y, std::int64_t x, std::size_t n)
{
    const std::uint8_t* row = bitmap.row(y);
    const int bits = bitmap.bitsPerPixel();
    if (isFourByte(bitmap.format())) return row + 4 * std::size_t(x);
    // Scratch never shrinks; growing may move it, so its address is taken afterwards.
    if (scratch_.size() < n) scratch_.resize(n);
    std::uint32_t* out = scratch_.data();
    const std::size_t first = std::size_t(x);
    if (bits == 24) {
        const std::uint8_t* p = row + 3 * first;
        // Bytes 0x10, 0x20, 0x30 become 0x00302010.
        for (std::size_t i = 0; i < n; ++i, p += 3)
            out[i] = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
        return reinterpret_cast<const std::uint8_t*>(out);
    }
    prepare(bitmap);
    const Color* table = table_.data();
    switch (bits) {
    case 16: {
        const std::uint8_t* p = row + 2 * first;
        for (std::size_t i = 0; i < n; ++i, p += 2) out[i] = table[unsigned(p[0]) | (unsigned(p[1]) << 8)];
        break;
    }
    case 8:
        for (std::size_t i = 0; i < n; ++i) out[i] = table[row[first + i]];
        break;
    case 4:
        for (std::size_t i = 0, px = first; i < n; ++i, ++px)
            out[i] = table[(px & 1) ? (row[px >> 1] & 0x0Fu) : (row[px >> 1] >> 4)];
        break;
    default:
        // Pixel 10 is bit 5 of byte 1, since 7 - (10 & 7) = 5.
        for (std::size_t i = 0, px = first; i < n; ++i, ++px) out[i] = table[(row[px >> 3] >> (7 - (px & 7))) & 1u];
        break;
    }
    return reinterpret_cast<const std::uint8_t*>(out);
}

}  // namespace qm
