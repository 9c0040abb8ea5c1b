/*
 * Writes a Bitmap as an uncompressed bottom-up BMP with a 40-byte info header. The sizes are
 * worked out first, because the header states them ahead of the data; header, masks and palette
 * are then built in memory, and the rows follow one at a time through a scratch buffer that clears
 * stray bits. The file object is created after the size check and committed after the last row, so
 * an exception on the way leaves before the commit.
 */
#include "image/BmpWriter.h"

#include "image/AtomicFile.h"
#include "core/CommandError.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qm {

namespace {

constexpr std::uint32_t FileHeaderSize = 14;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiBitfields = 3;

// Appends the low byte first whatever the host's byte order: u32(40) gives 28 00 00 00 in hex.
class LittleEndian {
public:
    void u16(std::uint32_t v) { bytes.push_back(std::uint8_t(v)); bytes.push_back(std::uint8_t(v >> 8)); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    std::vector<std::uint8_t> bytes;
};

}  // namespace

void writeBmpFile(const Bitmap& bitmap, const std::string& path)
{
    const PixelFormat format = bitmap.format();
    const bool indexed = isIndexed(format);
    // Plain 16-bit BMP pixels mean 5-5-5, so 5-6-5 has to state its masks.
    const bool bitfields = format == PixelFormat::Bit16;
    const std::size_t paletteCount = indexed ? std::min<std::size_t>(bitmap.palette().size(), 256) : 0;
    // Also the offset of the pixels: 54 without palette or masks, 66 with the three masks, 1078
    // with 256 colours.
    const std::uint64_t headerBytes = FileHeaderSize + InfoHeaderSize + (bitfields ? 12 : 0) + 4 * paletteCount;
    const std::size_t line = bitmap.bytesPerLine();
    const std::uint64_t imageBytes = std::uint64_t(line) * std::uint64_t(std::max(bitmap.height(), 0));
    // The header's size fields hold 32 bits; the sum is made in 64 so that an excess shows here
    // instead of wrapping.
    if (headerBytes + imageBytes > 0xFFFFFFFFu) throw CommandError("The picture is too large for a BMP file");

    LittleEndian h;
    h.u16(0x4D42);  // "BM"
    h.u32(std::uint32_t(headerBytes + imageBytes));
    h.u32(0);
    h.u32(std::uint32_t(headerBytes));
    h.u32(InfoHeaderSize);
    h.u32(std::uint32_t(std::max(bitmap.width(), 0)));
    h.u32(std::uint32_t(std::max(bitmap.height(), 0)));  // positive: bottom-up rows
    h.u16(1);
    h.u16(std::uint32_t(bitmap.bitsPerPixel()));
    h.u32(bitfields ? BiBitfields : BiRgb);
    h.u32(std::uint32_t(imageBytes));
    h.u32(3780);  // 96 dots per inch, in dots per metre
    h.u32(3780);
    h.u32(std::uint32_t(paletteCount));
    h.u32(0);
    if (bitfields) {
        h.u32(0xF800);
        h.u32(0x07E0);
        h.u32(0x001F);
    }
    for (std::size_t i = 0; i < paletteCount; ++i) {
        const Color c = bitmap.palette()[i];
        h.u32(((redOf(c) << 16) | (greenOf(c) << 8) | blueOf(c)));  // B, G, R, 0 in the file
    }

    AtomicFile file(path);
    file.write(h.bytes.data(), h.bytes.size());
    // Rows are padded to 4 bytes; the padding and the unused fourth byte of 32-bit pixels
    // are written as zero whatever memory holds.
    std::vector<std::uint8_t> out(line);
    const bool clearFourth = bitmap.bitsPerPixel() == 32;
    // Bytes that hold pixels, without the padding: 5 pixels of 4 bits are 20 bits, so 3 of the
    // row's 4 bytes.
    const std::size_t used = (std::size_t(std::max(bitmap.width(), 0)) * std::size_t(bitmap.bitsPerPixel()) + 7) / 8;
    for (int y = bitmap.height() - 1; y >= 0; --y) {
        std::memcpy(out.data(), bitmap.row(y), used);
        std::fill(out.begin() + std::ptrdiff_t(used), out.end(), 0);
        if (bitmap.bitsPerPixel() < 8 && (bitmap.width() * bitmap.bitsPerPixel()) % 8) {
            // Clear the bits past the last pixel of a 1- or 4-bit row.
            const int spare = 8 - (bitmap.width() * bitmap.bitsPerPixel()) % 8;
            // For 5 pixels of 4 bits spare is 4 and the mask 0xF0; for 10 pixels of 1 bit spare is
            // 6 and the mask 0xC0.
            out[used - 1] &= std::uint8_t(0xFF << spare);
        }
        if (clearFourth)
            for (std::size_t i = 3; i < used; i += 4) out[i] = 0;
        file.write(out.data(), out.size());
    }
    file.commit();
}

}  // namespace qm
