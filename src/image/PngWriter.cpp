#include "image/PngWriter.h"

#include "core/CommandError.h"
#include "core/ParallelBands.h"
#include "image/AtomicFile.h"
#include "image/RowColors.h"
#include "image/ZlibBands.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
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

// Filters one band of rows into out, each row led by its filter type byte.
void filterBand(const ImageLayout& image, const RowReader& readRow, PngRowFilter mode, int y0, int y1,
                std::vector<std::uint8_t>& out)
{
    const std::size_t filteredRow = image.rowBytes + 1;
    out.resize(std::size_t(y1 - y0) * filteredRow);
    PngRowFilterer filterer(image.rowBytes, image.bytesPerPixel, mode);
    std::vector<std::uint8_t> above(image.rowBytes), row(image.rowBytes);
    if (y0 > 0) readRow(y0 - 1, above.data());
    for (int y = y0; y < y1; ++y) {
        readRow(y, row.data());
        filterer.filterRow(row.data(), y > 0 ? above.data() : nullptr, out.data() + std::size_t(y - y0) * filteredRow);
        std::swap(row, above);
    }
}

// Filters and compresses the rows in bands on every core and writes them as IDAT chunks in
// order. Each thread takes the next band, filters it, waits for the band before it to be
// filtered (whose end is its dictionary), compresses it, and writes every finished band
// that is next in the file. No thread waits for a whole group of bands to finish, and at
// most a few bands per core are held at once.
void writeImageData(AtomicFile& file, const ImageLayout& image, const RowReader& readRow, const PngOptions& options,
                    Progress& progress)
{
    const std::size_t filteredRow = image.rowBytes + 1;
    const int rowsPerBand = options.bandBytes == 0 ? image.height
                                                   : int(std::clamp<std::size_t>(options.bandBytes / filteredRow, 1, std::size_t(image.height)));
    const int bands = (image.height + rowsPerBand - 1) / rowsPerBand;
    const int ahead = workerThreads() * 2;  // how far a band may run ahead of the file
    const DeflateSettings settings{options.compressionLevel, image.strategy, options.searchDepth, options.minMatch};
    progress.start("Writing", std::uint64_t(image.height));

    struct Band {
        std::vector<std::uint8_t> tail;  // the end of its filtered bytes, the next band's dictionary
        bool filtered = false;
        bool compressed = false;
        DeflatedBand deflated;
    };
    std::vector<Band> state(static_cast<std::size_t>(bands));
    std::mutex mutex;
    std::condition_variable changed;
    int written = 0;  // bands in the file so far
    std::exception_ptr failure;  // the first error; the other threads then stop
    std::uint32_t adler = 1;
    struct Stop {};
    const auto waitFor = [&](std::unique_lock<std::mutex>& lock, auto ready) {
        changed.wait(lock, [&] { return failure || ready(); });
        if (failure) throw Stop{};
    };
    // Writes the finished bands that are next in the file; the caller holds the lock.
    const auto writeReady = [&] {
        for (; written < bands && state[std::size_t(written)].compressed; ++written) {
            DeflatedBand& band = state[std::size_t(written)].deflated;
            adler = combineAdler(adler, band);
            if (written == 0) {
                const auto header = zlibHeader(options.compressionLevel);
                band.bytes.insert(band.bytes.begin(), header.begin(), header.end());
            }
            if (written == bands - 1) {
                const auto trailer = zlibTrailer(adler);
                band.bytes.insert(band.bytes.end(), trailer.begin(), trailer.end());
            }
            writeChunk(file, "IDAT", band.bytes);
            band = DeflatedBand();
        }
    };

    forEachBand(bands, bands, [&](int b, int, int) {
        try {
            {
                std::unique_lock lock(mutex);
                waitFor(lock, [&] { return b < written + ahead; });
            }
            const int y0 = b * rowsPerBand, y1 = std::min(image.height, y0 + rowsPerBand);
            std::vector<std::uint8_t> filtered;
            filterBand(image, readRow, options.filter, y0, y1, filtered);
            const std::size_t keep = std::min(filtered.size(), DeflateWindow);
            std::vector<std::uint8_t> tail(filtered.end() - std::ptrdiff_t(keep), filtered.end());
            std::vector<std::uint8_t> dictionary;
            {
                std::unique_lock lock(mutex);
                state[std::size_t(b)].tail = std::move(tail);
                state[std::size_t(b)].filtered = true;
                changed.notify_all();
                if (b > 0) {
                    waitFor(lock, [&] { return state[std::size_t(b - 1)].filtered; });
                    dictionary = std::move(state[std::size_t(b - 1)].tail);
                }
            }
            progress.add(std::uint64_t(y1 - y0) / 2);
            DeflatedBand deflated =
                deflateBand(filtered.data(), filtered.size(), dictionary.data(), dictionary.size(), settings, b == bands - 1);
            filtered = {};
            {
                std::unique_lock lock(mutex);
                state[std::size_t(b)].deflated = std::move(deflated);
                state[std::size_t(b)].compressed = true;
                writeReady();
                changed.notify_all();
            }
            progress.add(std::uint64_t((y1 - y0) - (y1 - y0) / 2));
        } catch (const Stop&) {
        } catch (...) {
            {
                const std::lock_guard lock(mutex);
                if (!failure) failure = std::current_exception();
            }
            changed.notify_all();
        }
    });
    if (failure) std::rethrow_exception(failure);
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
