#include "image/PngWriter.h"

#include "image/AtomicFile.h"
#include "core/CommandError.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace qm {

namespace {

// How many bytes of a filtered row deflate will likely have to spell out: a byte costs
// nothing when it continues a run or repeats the byte at the same place in the row
// written before (deflate finds both as matches); every other byte starts a new token.
// Measured on screen pictures this ranks None and Up as real compression does, where
// libpng's sum-of-differences rule takes Up for almost every row and loses.
std::size_t tokenEstimate(const std::uint8_t* filtered, const std::uint8_t* written, std::size_t n)
{
    std::size_t tokens = n ? 1 : 0;
    for (std::size_t x = 1; x < n; ++x) tokens += filtered[x] != filtered[x - 1] && filtered[x] != written[x];
    return tokens;
}

struct WriteContext {
    const Bitmap* bitmap;
    const PngOptions* options;
    AtomicFile* file;
    char message[200];
};

void onError(png_structp png, png_const_charp text)
{
    auto* ctx = static_cast<WriteContext*>(png_get_error_ptr(png));
    std::strncpy(ctx->message, text ? text : "", sizeof ctx->message - 1);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t size)
{
    auto* ctx = static_cast<WriteContext*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, size, ctx->file->stream()) != size) png_error(png, "write failed");
}

void onFlush(png_structp) {}

// Chooses each row's filter, then hands the row to libpng.
class RowFeeder {
public:
    RowFeeder(png_structp png, const Bitmap& bitmap, PngRowFilter mode)
        : png_(png), bitmap_(bitmap), mode_(mode), width_(std::size_t(bitmap.width())), up_(width_), written_(width_)
    {
    }

    void writeRow(int y)
    {
        const std::uint8_t* row = bitmap_.row(y);
        // libpng keeps the row above only if the first row is written with Up allowed; on
        // that row, with nothing above, Up and None give the same bytes.
        if (mode_ == PngRowFilter::PerRow && y > 0) {
            const std::uint8_t* above = bitmap_.row(y - 1);
            for (std::size_t x = 0; x < width_; ++x) up_[x] = std::uint8_t(row[x] - above[x]);
            const bool useUp = tokenEstimate(up_.data(), written_.data(), width_) < tokenEstimate(row, written_.data(), width_);
            png_set_filter(png_, 0, useUp ? PNG_FILTER_UP : PNG_FILTER_NONE);
            std::memcpy(written_.data(), useUp ? up_.data() : row, width_);
        } else if (mode_ == PngRowFilter::PerRow) {
            std::memcpy(written_.data(), row, width_);
        }
        png_write_row(png_, row);
    }

private:
    png_structp png_;
    const Bitmap& bitmap_;
    PngRowFilter mode_;
    std::size_t width_;
    std::vector<std::uint8_t> up_;       // this row filtered with Up
    std::vector<std::uint8_t> written_;  // the filtered bytes of the row written before
};

int initialFilters(PngRowFilter mode)
{
    switch (mode) {
    case PngRowFilter::None: return PNG_FILTER_NONE;
    case PngRowFilter::Up: return PNG_FILTER_UP;
    default: return PNG_FILTER_NONE | PNG_FILTER_UP;  // both, so rows can switch between them
    }
}

// Kept free of C++ objects with destructors: libpng leaves through longjmp on errors.
bool encode(png_structp png, png_infop info, WriteContext& ctx, RowFeeder& feeder, const png_color* palette, int paletteCount)
{
    if (setjmp(png_jmpbuf(png))) return false;
    const Bitmap& bitmap = *ctx.bitmap;
    png_set_write_fn(png, &ctx, onWrite, onFlush);
    png_set_IHDR(png, info, png_uint_32(bitmap.width()), png_uint_32(bitmap.height()), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, paletteCount);
    png_set_compression_level(png, ctx.options->compressionLevel);
    png_set_compression_mem_level(png, 9);
    // libpng would pick zlib's strategy for filtered photographs once any filter is
    // allowed; palette rows compress better with the default one.
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_filter(png, 0, initialFilters(ctx.options->filter));
    png_write_info(png, info);
    for (int y = 0; y < bitmap.height(); ++y) feeder.writeRow(y);
    png_write_end(png, info);
    return true;
}

struct PngWriteDeleter {
    void operator()(png_structp png) const
    {
        png_infop info = info_;
        png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    png_infop info_ = nullptr;
};

}  // namespace

void writePngFile(const Bitmap& indexed8, const std::string& path, const PngOptions& options)
{
    if (indexed8.format() != PixelFormat::Bit8) throw CommandError("Only 8-bit pictures can be written as PNG palette images");
    if (indexed8.empty()) throw CommandError("Cannot write an empty picture as PNG");
    std::vector<png_color> palette;
    for (std::size_t i = 0; i < indexed8.palette().size() && i < 256; ++i) {
        const Color c = indexed8.palette()[i];
        palette.push_back(png_color{png_byte(redOf(c)), png_byte(greenOf(c)), png_byte(blueOf(c))});
    }
    // Pixels may point past a short palette; a decoder must find an entry for each.
    palette.resize(256, png_color{0, 0, 0});
    int used = int(indexed8.palette().size());
    for (int y = 0; y < indexed8.height(); ++y)
        for (int x = 0; x < indexed8.width(); ++x) used = std::max(used, int(indexed8.row(y)[x]) + 1);
    palette.resize(std::size_t(std::max(used, 1)));

    AtomicFile file(path);
    WriteContext ctx{&indexed8, &options, &file, {}};
    std::unique_ptr<png_struct, PngWriteDeleter> png(png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, onError, onWarning));
    if (!png) throw std::bad_alloc();
    png_infop info = png_create_info_struct(png.get());
    if (!info) throw std::bad_alloc();
    png.get_deleter().info_ = info;
    RowFeeder feeder(png.get(), indexed8, options.filter);
    if (!encode(png.get(), info, ctx, feeder, palette.data(), int(palette.size()))) file.fail();
    png.reset();
    file.commit();
}

}  // namespace qm
