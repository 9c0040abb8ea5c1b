#include "image/PngRgbReader.h"

#include "image/ChannelOrder.h"
#include "image/PngFilterTypes.h"
#include "image/PngUnfilter.h"
#include "core/LoadedLibrary.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace qm {

namespace {

// The name loaded is the one of the libdeflate the program is built against.
static_assert(LIBDEFLATE_VERSION_MAJOR == 1, "libdeflate.so.0 is libdeflate 1");

// libdeflate, loaded when the first PNG file is read this way: the program does not wait for it
// while it starts. Without it every file goes the full way.
struct DeflateLibrary {
    decltype(&::libdeflate_crc32) crc32 = nullptr;
    decltype(&::libdeflate_alloc_decompressor) allocDecompressor = nullptr;
    decltype(&::libdeflate_free_decompressor) freeDecompressor = nullptr;
    decltype(&::libdeflate_zlib_decompress_ex) zlibDecompress = nullptr;
    std::unique_ptr<LoadedLibrary> library;

    // The library, loaded on the first call; null when it is not installed.
    static const DeflateLibrary* get()
    {
        static const std::unique_ptr<DeflateLibrary> loaded =
            LoadedLibrary::loadTable<DeflateLibrary>({"libdeflate.so.0"}, [](const LoadedLibrary& l, DeflateLibrary& d) {
                return l.find("libdeflate_crc32", d.crc32) && l.find("libdeflate_alloc_decompressor", d.allocDecompressor) &&
                       l.find("libdeflate_free_decompressor", d.freeDecompressor) &&
                       l.find("libdeflate_zlib_decompress_ex", d.zlibDecompress);
            });
        return loaded.get();
    }
};

constexpr std::size_t SignatureBytes = 8;
// Length, type and CRC around a chunk's data.
constexpr std::size_t ChunkFrame = 12;
constexpr std::uint32_t MaxChunkLength = 0x7FFFFFFF;
// libpng refuses to keep a chunk larger than this (an image data chunk larger than this and than
// the inflated image); such files go to it.
constexpr std::uint32_t MaxOtherChunkLength = 8000000;
// Set in the first letter of a chunk type that a decoder may skip.
constexpr std::uint32_t AncillaryBit = 0x20000000;
// The same bound the full decoder sets on the inflated size against the file's size.
constexpr std::uint64_t MaxInflateRatio = 1032;

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool isLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct Chunk {
    std::uint32_t type = 0;
    std::span<const std::uint8_t> data;
};

constexpr std::uint32_t chunkType(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}

// The chunk at pos when it is whole, its type is letters and its CRC holds.
std::optional<Chunk> chunkAt(const DeflateLibrary& lib, std::span<const std::uint8_t> file, std::size_t pos)
{
    if (file.size() - pos < ChunkFrame) return std::nullopt;
    const std::uint8_t* p = file.data() + pos;
    const std::uint32_t length = bigEndian32(p);
    if (length > MaxChunkLength || file.size() - pos - ChunkFrame < length) return std::nullopt;
    for (int i = 4; i < 8; ++i)
        if (!isLetter(p[i])) return std::nullopt;
    if (lib.crc32(0, p + 4, length + 4) != bigEndian32(p + 8 + length)) return std::nullopt;
    return Chunk{bigEndian32(p + 4), {p + 8, length}};
}

struct Header {
    std::uint32_t width = 0, height = 0;
    int bytesPerPixel = 0;
};

std::optional<Header> headerOf(const Chunk& ihdr, const ReadLimits& limits)
{
    if (ihdr.type != chunkType("IHDR") || ihdr.data.size() != 13) return std::nullopt;
    const std::uint8_t* d = ihdr.data.data();
    const Header h{bigEndian32(d), bigEndian32(d + 4), d[9] == 2 ? 3 : 4};
    // Depth 8, colour type RGB or RGBA, the one compression and filter method, no interlace.
    if (d[8] != 8 || (d[9] != 2 && d[9] != 6) || d[10] != 0 || d[11] != 0 || d[12] != 0) return std::nullopt;
    // Sizes the full decoder refuses are refused there, with its reasons.
    if (h.width == 0 || h.height == 0 || h.width > MaxChunkLength || h.height > MaxChunkLength || h.width > limits.maxWidth || h.height > limits.maxHeight ||
        std::int64_t(h.width) * h.height > limits.maxPixels)
        return std::nullopt;
    return h;
}

// The inflated rows, kept from one file to the next: screenshots come one after another at
// the same size, and fresh memory of that size costs more in page faults than the unfiltering.
// Pictures larger than any screen do not stay.
class InflateBuffer {
public:
    std::uint8_t* get(std::size_t size)
    {
        if (size > capacity_) {
            data_.reset();
            data_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            capacity_ = size;
        }
        return data_.get();
    }
    void trim()
    {
        if (capacity_ > MaxKept) {
            data_.reset();
            capacity_ = 0;
        }
    }

private:
    static constexpr std::size_t MaxKept = std::size_t(64) << 20;
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
};

struct DecompressorDeleter {
    const DeflateLibrary* lib;
    void operator()(libdeflate_decompressor* d) const { lib->freeDecompressor(d); }
};

}  // namespace

std::optional<Bitmap> readPngRgb(std::span<const std::uint8_t> file, const ReadLimits& limits)
{
    static constexpr std::uint8_t Signature[SignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < SignatureBytes || std::memcmp(file.data(), Signature, SignatureBytes) != 0) return std::nullopt;
    const DeflateLibrary* lib = DeflateLibrary::get();
    if (!lib) return std::nullopt;
    const std::optional<Chunk> ihdr = chunkAt(*lib, file, SignatureBytes);
    if (!ihdr) return std::nullopt;
    const std::optional<Header> header = headerOf(*ihdr, limits);
    if (!header) return std::nullopt;
    const std::size_t rowBytes = std::size_t(header->width) * std::size_t(header->bytesPerPixel);
    const std::uint64_t inflatedBytes = std::uint64_t(rowBytes + 1) * header->height;
    if (inflatedBytes > MaxInflateRatio * file.size()) return std::nullopt;

    // One run of IDAT chunks after the header, any ancillary chunks around it, IEND last.
    std::vector<std::span<const std::uint8_t>> idat;
    bool idatEnded = false, ended = false;
    for (std::size_t pos = SignatureBytes + ChunkFrame + ihdr->data.size(); pos < file.size() && !ended;) {
        const std::optional<Chunk> chunk = chunkAt(*lib, file, pos);
        if (!chunk) return std::nullopt;
        pos += ChunkFrame + chunk->data.size();
        if (chunk->type == chunkType("IDAT")) {
            if (idatEnded || chunk->data.size() > std::max<std::uint64_t>(MaxOtherChunkLength, inflatedBytes))
                return std::nullopt;
            idat.push_back(chunk->data);
            continue;
        }
        idatEnded = !idat.empty();
        if (chunk->type == chunkType("IEND")) {
            if (!chunk->data.empty()) return std::nullopt;
            ended = true;
        } else if (!(chunk->type & AncillaryBit) || chunk->data.size() > MaxOtherChunkLength) {
            // Other critical chunks (a palette, a second header) and huge ones go the full way.
            return std::nullopt;
        }
    }
    if (!ended || idat.empty()) return std::nullopt;

    std::vector<std::uint8_t> joined;
    std::span<const std::uint8_t> stream = idat.front();
    if (idat.size() > 1) {
        for (const auto& part : idat) joined.insert(joined.end(), part.begin(), part.end());
        stream = joined;
    }
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(lib->allocDecompressor(),
                                                                                 DecompressorDeleter{lib});
    if (!inflater) throw std::bad_alloc();
    thread_local InflateBuffer buffer;
    struct Trim {
        InflateBuffer& buffer;
        ~Trim() { buffer.trim(); }
    } trim{buffer};
    std::uint8_t* const inflated = buffer.get(std::size_t(inflatedBytes));
    std::size_t read = 0, written = 0;
    if (lib->zlibDecompress(inflater.get(), stream.data(), stream.size(), inflated, std::size_t(inflatedBytes), &read,
                            &written) != LIBDEFLATE_SUCCESS ||
        read != stream.size() || written != inflatedBytes)
        return std::nullopt;

    Bitmap bitmap(int(header->width), int(header->height), header->bytesPerPixel == 3 ? PixelFormat::Bit24 : PixelFormat::Bit32);
    const std::vector<std::uint8_t> zeros(rowBytes);
    const std::uint8_t* prior = zeros.data();
    const auto put = [&](int y, const std::uint8_t* pixels) {
        if (header->bytesPerPixel == 3) swapRedBlue24(pixels, bitmap.row(y), bitmap.width());
        else swapRedBlue32(pixels, bitmap.row(y), bitmap.width());
    };
    for (int y = 0; y < bitmap.height(); ++y) {
        std::uint8_t* line = inflated + std::size_t(y) * (rowBytes + 1);
        std::uint8_t* next = line + rowBytes + 1;
        // Screenshots are Paeth row after row: two such rows go together.
        if (line[0] == PngFilterPaeth && y + 1 < bitmap.height() && next[0] == PngFilterPaeth) {
            unfilterPngPaethPair(line + 1, next + 1, prior, rowBytes, header->bytesPerPixel);
            put(y, line + 1);
            put(++y, next + 1);
            prior = next + 1;
            continue;
        }
        if (!unfilterPngRow(line[0], line + 1, prior, rowBytes, header->bytesPerPixel)) return std::nullopt;
        put(y, line + 1);
        prior = line + 1;
    }
    return bitmap;
}

}  // namespace qm
