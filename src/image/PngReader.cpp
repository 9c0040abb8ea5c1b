#include "image/PngReader.h"

#include "image/PngRgbReader.h"
#include "image/ReaderPalettes.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

namespace {

constexpr const char* Png = "PNG";

// Deflate expands at most about 1032 to 1; a file that claims more image data than its
// compressed bytes could ever inflate to is refused before the bitmap is allocated.
constexpr std::uint64_t MaxInflateRatio = 1032;

// libpng reports errors by longjmp. Every call that may fail runs inside guarded(), whose
// frame holds nothing with a destructor, so the jump skips no C++ cleanup; the message is
// kept in the context and turned into an exception once we are back in C++ frames.
struct Context {
    std::span<const std::uint8_t> file;
    std::size_t position = 0;
    char message[200] = {};
};

// libpng names the chunk it stopped at before its message, bytes other than letters in brackets
// ("[20]is[20]: invalid chunk type", "IDAT: CRC error"): the user reads in words which part of
// the file is broken and how.
std::string inWords(const std::string& message)
{
    std::string part, what = message;
    const auto colon = message.find(": ");
    if (colon != std::string::npos && colon >= 4 && message.find(' ') > colon) {
        part = message.substr(0, colon);
        what = message.substr(colon + 2);
    }
    const bool named = part.size() == 4 && std::all_of(part.begin(), part.end(), [](char c) {
                           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                       });
    if (what == "invalid chunk type")
        return "the file is damaged or cut: where its next part should begin there is no part name";
    const std::string where = part.empty() ? std::string() : named ? "the " + part + " part" : "a damaged part";
    if (what == "CRC error") return (where.empty() ? "a part" : where) + " is damaged: its checksum does not match";
    if (what == "out of place") return (where.empty() ? "a part" : where) + " stands where it does not belong";
    return where.empty() ? what : where + ": " + what;
}

void onError(png_structp png, png_const_charp message)
{
    auto* ctx = static_cast<Context*>(png_get_error_ptr(png));
    {
        // Gone before the jump, which would skip its destructor.
        const std::string words = inWords(message ? message : "damaged data");
        std::strncpy(ctx->message, words.c_str(), sizeof ctx->message - 1);
    }
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* ctx = static_cast<Context*>(png_get_io_ptr(png));
    // position never passes the file's size, so this subtraction cannot wrap, whereas position +
    // length could.
    if (ctx->file.size() - ctx->position < length) png_error(png, "the file ends early");
    std::memcpy(out, ctx->file.data() + ctx->position, length);
    ctx->position += length;
}

// Returns false when onError jumps back here. The jump target is dead once this returns, so a
// later libpng call that can fail needs a guarded() of its own.
template <typename Step>
[[gnu::noinline]] bool guarded(png_structp png, Step step)
{
    if (setjmp(png_jmpbuf(png))) return false;
    step();
    return true;
}

struct PngDeleter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngDeleter() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Picks our format for the file's colour type and depth and sets the libpng transformations
// that deliver rows in that format.
PixelFormat chooseFormat(png_structp png, png_infop info, std::vector<Color>& palette)
{
    const int depth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    // depth keeps the value 16 below, so 16-bit grey falls past the tests for 1, 2 and 4 bits to
    // the 256-step ramp.
    if (depth == 16) png_set_scale_16(png);
    switch (colorType) {
    case PNG_COLOR_TYPE_PALETTE: {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        // The colour table may list more entries than the pixels can address; at depth 4 it is cut
        // to 16.
        if (depth < 8) count = std::min(count, 1 << depth);
        for (int i = 0; i < count; ++i) palette.push_back(rgb(entries[i].red, entries[i].green, entries[i].blue));
        if (depth == 1) return PixelFormat::Bit1;
        if (depth == 4) return PixelFormat::Bit4;
        if (depth == 2) png_set_packing(png);
        return PixelFormat::Bit8;
    }
    case PNG_COLOR_TYPE_GRAY:
        if (depth == 1) {
            palette = greyRamp(2);
            return PixelFormat::Bit1;
        }
        if (depth == 4) {
            palette = greyRamp(16);
            return PixelFormat::Bit4;
        }
        if (depth == 2) {
            // Packing gives each sample its own byte without scaling it, so values stay 0 to 3 and
            // a ramp of four fits.
            png_set_packing(png);
            palette = greyRamp(4);
            return PixelFormat::Bit8;
        }
        palette = greyRamp(256);
        return PixelFormat::Bit8;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_strip_alpha(png);
        palette = greyRamp(256);
        return PixelFormat::Bit8;
    case PNG_COLOR_TYPE_RGB:
        png_set_bgr(png);
        return PixelFormat::Bit24;
    default:  // RGBA
        png_set_bgr(png);
        return PixelFormat::Bit32;
    }
}

}  // namespace

bool looksLikePng(std::span<const std::uint8_t> file)
{
    return file.size() >= 8 && png_sig_cmp(file.data(), 0, 8) == 0;
}

Bitmap readPng(std::span<const std::uint8_t> file, const ReadLimits& limits)
{
    if (!looksLikePng(file)) failRead(Png, "the file does not start with a PNG signature");
    // No result means only that the quick route declined the file; libpng then decodes it or
    // supplies the error message.
    if (std::optional<Bitmap> quick = readPngRgb(file, limits)) return std::move(*quick);
    return readPngByLibpng(file, limits);
}

Bitmap readPngByLibpng(std::span<const std::uint8_t> file, const ReadLimits& limits)
{
    if (!looksLikePng(file)) failRead(Png, "the file does not start with a PNG signature");
    Context ctx;
    ctx.file = file;
    PngDeleter handles;
    handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, onError, onWarning);
    if (!handles.png) failRead(Png, "out of memory");
    png_structp png = handles.png;
    handles.info = png_create_info_struct(png);
    if (!handles.info) failRead(Png, "out of memory");
    png_infop info = handles.info;
    png_set_read_fn(png, &ctx, readBytes);
    // Clamped to the largest dimension PNG permits, so that a larger limit is not truncated by the
    // 32-bit cast.
    png_set_user_limits(png, png_uint_32(std::min<std::int64_t>(limits.maxWidth, 0x7FFFFFFF)),
                        png_uint_32(std::min<std::int64_t>(limits.maxHeight, 0x7FFFFFFF)));

    std::vector<Color> palette;
    PixelFormat format = PixelFormat::Bit24;
    std::uint64_t fileRowBytes = 0;
    const bool headerRead = guarded(png, [&] {
        png_read_info(png, info);
        // Taken before the transformations change the row size: 100 pixels of 16-bit RGB are 600
        // bytes in the file but 300 once scaled.
        fileRowBytes = png_get_rowbytes(png, info);
        format = chooseFormat(png, info, palette);
        // Has to precede png_read_update_info, and lets png_read_image run all the passes of an
        // interlaced file.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
    });
    if (!headerRead) failRead(Png, ctx.message);
    const std::int64_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    checkPictureSize(Png, width, height, limits);
    // The extra byte is each row's filter type. A 1000 by 1000 RGB picture at 8 bits inflates to
    // 3,001,000 bytes, so a file under 2,908 bytes is refused.
    if ((fileRowBytes + 1) * std::uint64_t(height) > MaxInflateRatio * file.size())
        failRead(Png, "the image data is far too short for the picture");

    Bitmap bitmap(int(width), int(height), format, palette);
    // libpng writes this many bytes through each row pointer, so a longer row would run past its
    // line in the bitmap.
    if (png_get_rowbytes(png, info) > bitmap.bytesPerLine()) failRead(Png, "unexpected row layout");
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < bitmap.height(); ++y) rows[std::size_t(y)] = bitmap.row(y);
    if (!guarded(png, [&] { png_read_image(png, rows.data()); })) failRead(Png, ctx.message);
    if (isIndexed(format)) extendPaletteToIndices(bitmap);
    return bitmap;
}

}  // namespace qm
