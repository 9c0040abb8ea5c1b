#include "image/PngWriter.h"

#include "core/CommandError.h"
#include "core/ParallelBands.h"
#include "image/AtomicFile.h"
#include "image/RowColors.h"
#include "image/ZlibBands.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace qm {

namespace {

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void writeChunk(AtomicFile& file, const char type[4], const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> head;
    putBigEndian(head, std::uint32_t(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size) crc = crc32_z(crc, data, size);
    std::vector<std::uint8_t> tail;
    putBigEndian(tail, std::uint32_t(crc));
    file.write(head.data(), head.size());
    file.write(data, size);
    file.write(tail.data(), tail.size());
}

void writeChunk(AtomicFile& file, const char type[4], const std::vector<std::uint8_t>& data)
{
    writeChunk(file, type, data.data(), data.size());
}

// The unfiltered bytes of one row as the file stores them.
using RowReader = std::function<void(int y, std::uint8_t* out)>;

struct ImageLayout {
    int width, height;
    std::size_t rowBytes;
    int bytesPerPixel;
    // Palette rows compress best with zlib's default strategy; filtered RGB rows, mostly
    // small values, with the one made for filtered data.
    int strategy;
};

// Filters and compresses the rows in bands, a few bands per core at a time so that only
// those bands' filtered bytes are held, and writes them as IDAT chunks in order.
void writeImageData(AtomicFile& file, const ImageLayout& image, const RowReader& readRow, const PngOptions& options,
                    Progress& progress)
{
    const std::size_t filteredRow = image.rowBytes + 1;
    const int rowsPerBand = options.bandBytes == 0 ? image.height
                                                   : int(std::clamp<std::size_t>(options.bandBytes / filteredRow, 1, std::size_t(image.height)));
    const int bands = (image.height + rowsPerBand - 1) / rowsPerBand;
    const int wave = workerThreads() * 2;
    progress.start("Writing", std::uint64_t(image.height));

    std::vector<std::vector<std::uint8_t>> filtered(std::size_t(std::min(wave, bands)));
    std::vector<DeflatedBand> deflated(filtered.size());
    std::vector<std::uint8_t> dictionary;  // the end of the bands written so far
    std::uint32_t adler = 1;
    for (int firstBand = 0; firstBand < bands; firstBand += wave) {
        const int count = std::min(wave, bands - firstBand);
        forEachBand(count, count, [&](int i, int, int) {
            const int y0 = (firstBand + i) * rowsPerBand, y1 = std::min(image.height, y0 + rowsPerBand);
            auto& out = filtered[std::size_t(i)];
            out.resize(std::size_t(y1 - y0) * filteredRow);
            PngRowFilterer filterer(image.rowBytes, image.bytesPerPixel, options.filter);
            std::vector<std::uint8_t> above(image.rowBytes), row(image.rowBytes);
            if (y0 > 0) readRow(y0 - 1, above.data());
            for (int y = y0; y < y1; ++y) {
                readRow(y, row.data());
                filterer.filterRow(row.data(), y > 0 ? above.data() : nullptr, out.data() + std::size_t(y - y0) * filteredRow);
                std::swap(row, above);
            }
            progress.add(std::uint64_t(y1 - y0) / 2);
        });
        forEachBand(count, count, [&](int i, int, int) {
            const auto& before = i == 0 ? dictionary : filtered[std::size_t(i - 1)];
            const std::size_t dictionarySize = std::min(before.size(), DeflateWindow);
            const auto& data = filtered[std::size_t(i)];
            deflated[std::size_t(i)] = deflateBand(data.data(), data.size(), before.data() + before.size() - dictionarySize,
                                                   dictionarySize, options.compressionLevel, image.strategy,
                                                   firstBand + i == bands - 1);
            const int rows = int(data.size() / filteredRow);
            progress.add(std::uint64_t(rows - rows / 2));
        });
        for (int i = 0; i < count; ++i) {
            DeflatedBand& band = deflated[std::size_t(i)];
            adler = combineAdler(adler, band);
            if (firstBand + i == 0) {
                const auto header = zlibHeader(options.compressionLevel);
                band.bytes.insert(band.bytes.begin(), header.begin(), header.end());
            }
            if (firstBand + i == bands - 1) {
                const auto trailer = zlibTrailer(adler);
                band.bytes.insert(band.bytes.end(), trailer.begin(), trailer.end());
            }
            writeChunk(file, "IDAT", band.bytes);
            band = DeflatedBand();
        }
        const auto& last = filtered[std::size_t(count - 1)];
        const std::size_t keep = std::min(last.size(), DeflateWindow);
        dictionary.assign(last.end() - std::ptrdiff_t(keep), last.end());
    }
}

void writePng(const ImageLayout& image, int colorType, const std::vector<std::uint8_t>& plte, const RowReader& readRow,
              const std::string& path, const PngOptions& options, Progress& progress)
{
    AtomicFile file(path);
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    file.write(signature, sizeof signature);
    std::vector<std::uint8_t> ihdr;
    putBigEndian(ihdr, std::uint32_t(image.width));
    putBigEndian(ihdr, std::uint32_t(image.height));
    ihdr.insert(ihdr.end(), {8, std::uint8_t(colorType), 0, 0, 0});  // depth, type, deflate, adaptive filters, no interlace
    writeChunk(file, "IHDR", ihdr);
    if (!plte.empty()) writeChunk(file, "PLTE", plte);
    writeImageData(file, image, readRow, options, progress);
    writeChunk(file, "IEND", nullptr, 0);
    file.commit();
}

void checkSize(const Bitmap& bitmap)
{
    if (bitmap.empty()) throw CommandError("Cannot write an empty picture as PNG");
}

}  // namespace

void writePngFile(const Bitmap& indexed8, const std::string& path, const PngOptions& options, Progress& progress)
{
    if (indexed8.format() != PixelFormat::Bit8) throw CommandError("Only 8-bit pictures can be written as PNG palette images");
    checkSize(indexed8);
    // Pixels may point past a short palette; a decoder must find an entry for each.
    int used = int(std::min<std::size_t>(indexed8.palette().size(), 256));
    for (int y = 0; y < indexed8.height(); ++y) {
        const std::uint8_t* row = indexed8.row(y);
        used = std::max(used, int(*std::max_element(row, row + indexed8.width())) + 1);
    }
    std::vector<std::uint8_t> plte;
    for (int i = 0; i < used; ++i) {
        const Color c = std::size_t(i) < indexed8.palette().size() ? indexed8.palette()[std::size_t(i)] : Black;
        plte.insert(plte.end(), {std::uint8_t(redOf(c)), std::uint8_t(greenOf(c)), std::uint8_t(blueOf(c))});
    }
    const ImageLayout image{indexed8.width(), indexed8.height(), std::size_t(indexed8.width()), 1, Z_DEFAULT_STRATEGY};
    writePng(image, 3, plte, [&](int y, std::uint8_t* out) { std::memcpy(out, indexed8.row(y), image.rowBytes); }, path,
             options, progress);
}

void writePngRgbFile(const Bitmap& picture, const std::string& path, const PngOptions& options, Progress& progress)
{
    checkSize(picture);
    const ImageLayout image{picture.width(), picture.height(), std::size_t(picture.width()) * 3, 3, Z_FILTERED};
    const auto readRow = [&](int y, std::uint8_t* out) {
        const std::uint8_t* p = picture.row(y);
        const std::size_t w = std::size_t(picture.width());
        switch (picture.format()) {
        case PixelFormat::Bit24:
        case PixelFormat::Bit32:
        case PixelFormat::Device: {
            // B,G,R stored, the 32-bit formats with a fourth byte after them.
            const std::size_t step = picture.format() == PixelFormat::Bit24 ? 3 : 4;
            for (std::size_t x = 0; x < w; ++x, p += step, out += 3) {
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            }
            return;
        }
        default: {
            thread_local std::vector<Color> colors;
            colors.resize(w);
            readRowColors(picture, y, colors.data());
            for (std::size_t x = 0; x < w; ++x, out += 3) {
                out[0] = std::uint8_t(redOf(colors[x]));
                out[1] = std::uint8_t(greenOf(colors[x]));
                out[2] = std::uint8_t(blueOf(colors[x]));
            }
        }
        }
    };
    writePng(image, 2, {}, readRow, path, options, progress);
}

}  // namespace qm
