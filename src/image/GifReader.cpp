#include "image/GifReader.h"

#include "image/GifLibrary.h"
#include "image/ReaderPalettes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qm {

namespace {

constexpr const char* Gif = "GIF";

struct Source {
    std::span<const std::uint8_t> file;
    std::size_t position = 0;
};

int readBytes(GifFileType* gif, GifByteType* out, int length)
{
    auto* src = static_cast<Source*>(gif->UserData);
    const std::size_t n = std::min(std::size_t(std::max(length, 0)), src->file.size() - src->position);
    std::memcpy(out, src->file.data() + src->position, n);
    src->position += n;
    return int(n);
}

struct GifCloser {
    const GifLibrary* lib;
    void operator()(GifFileType* gif) const { lib->closeRead(gif, nullptr); }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

[[noreturn]] void failGif(const GifLibrary& lib, int error)
{
    const char* text = lib.errorString(error);
    failRead(Gif, text ? text : "damaged data");
}

std::vector<Color> toPalette(const ColorMapObject* map)
{
    std::vector<Color> palette;
    if (!map || !map->Colors) return palette;
    const int count = std::min(map->ColorCount, 256);
    for (int i = 0; i < count; ++i) palette.push_back(rgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    return palette;
}

// The index of the screen's background colour in the palette the bitmap gets. The background
// index refers to the global table; with a local table its colour is looked up or added.
std::uint8_t backgroundIndex(const GifFileType* gif, std::vector<Color>& palette, bool localTable)
{
    const int bg = gif->SBackGroundColor;
    const std::vector<Color> global = toPalette(gif->SColorMap);
    if (!localTable) return std::uint8_t(bg < int(palette.size()) ? bg : 0);
    if (bg >= int(global.size())) return 0;
    const Color colour = global[std::size_t(bg)];
    const auto found = std::find(palette.begin(), palette.end(), colour);
    if (found != palette.end()) return std::uint8_t(found - palette.begin());
    if (palette.size() < 256) {
        palette.push_back(colour);
        return std::uint8_t(palette.size() - 1);
    }
    return std::uint8_t(nearestPaletteIndex(palette, colour));
}

// The rows of an interlaced frame arrive in four passes: every 8th row from 0, every 8th from
// 4, every 4th from 2, every 2nd from 1.
std::vector<int> rowOrder(int height, bool interlaced)
{
    std::vector<int> order;
    order.reserve(std::size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) order.push_back(y);
    return order;
}

int skipExtension(const GifLibrary& lib, GifFileType* gif, int& transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (lib.getExtension(gif, &code, &block) == GIF_ERROR) return GIF_ERROR;
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock gcb{};
        if (lib.extensionToGcb(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
    }
    while (block)
        if (lib.getExtensionNext(gif, &block) == GIF_ERROR) return GIF_ERROR;
    return GIF_OK;
}

// One 12-bit LZW code stands for at most 4096 pixels, so a byte of image data gives at most
// 4096 * 8 / 12 pixels; 4096 leaves room for rounding.
constexpr std::int64_t MostPixelsPerByte = 4096;
// The logical screen around a frame is only background: it may be up to this many times the
// frame's area, or this many pixels, whichever is more, before the file counts as damaged.
constexpr std::int64_t MostScreenPerFramePixel = 64;
constexpr std::int64_t ScreenAlwaysAllowed = std::int64_t(1) << 22;

// Refuses a frame or screen that the bytes left in the file cannot account for, before the
// screen's bitmap is allocated.
void checkAgainstFileSize(std::int64_t screenPixels, std::int64_t framePixels, std::size_t bytesLeft)
{
    if (framePixels > std::int64_t(bytesLeft) * MostPixelsPerByte)
        failRead(Gif, "the image data is too short for the frame's size");
    if (screenPixels > std::max(framePixels * MostScreenPerFramePixel, ScreenAlwaysAllowed))
        failRead(Gif, "the logical screen is far larger than its frame");
}

Bitmap decodeFirstFrame(const GifLibrary& lib, GifFileType* gif, int transparent, const ReadLimits& limits,
                        std::size_t bytesLeft)
{
    const GifImageDesc& frame = gif->Image;
    const int left = frame.Left, top = frame.Top, fw = frame.Width, fh = frame.Height;
    std::int64_t width = gif->SWidth, height = gif->SHeight;
    // A screen without a size takes the frame's extent.
    if (width <= 0 || height <= 0) {
        width = std::int64_t(left) + fw;
        height = std::int64_t(top) + fh;
    }
    checkPictureSize(Gif, width, height, limits);
    checkAgainstFileSize(width * height, std::int64_t(std::max(fw, 0)) * std::max(fh, 0), bytesLeft);

    const bool localTable = frame.ColorMap != nullptr;
    std::vector<Color> palette = toPalette(localTable ? frame.ColorMap : gif->SColorMap);
    if (palette.empty()) palette = greyRamp(1 << std::clamp(gif->SColorResolution, 1, 8));
    const std::uint8_t background = backgroundIndex(gif, palette, localTable);

    const int w = int(width), h = int(height);
    Bitmap canvas(w, h, PixelFormat::Bit8, palette);
    for (int y = 0; y < h; ++y) std::memset(canvas.row(y), background, std::size_t(w));

    if (fw > 0 && fh > 0) {
        std::vector<GifPixelType> line(static_cast<std::size_t>(fw));
        const int visible = std::clamp(w - left, 0, fw);
        for (const int fy : rowOrder(fh, frame.Interlace)) {
            const int y = top + fy;
            // Whole opaque rows inside the screen decode straight into the bitmap.
            const bool straight = transparent < 0 && y < h && left + fw <= w;
            if (lib.getLine(gif, straight ? canvas.row(y) + left : line.data(), fw) == GIF_ERROR)
                failGif(lib, gif->Error);
            if (straight || y >= h || visible == 0) continue;
            std::uint8_t* dst = canvas.row(y) + left;
            for (int x = 0; x < visible; ++x)
                if (line[std::size_t(x)] != transparent) dst[x] = line[std::size_t(x)];
        }
    }
    extendPaletteToIndices(canvas);
    return canvas;
}

}  // namespace

bool looksLikeGif(std::span<const std::uint8_t> file)
{
    return file.size() >= 6 && std::memcmp(file.data(), "GIF8", 4) == 0;
}

Bitmap readGif(std::span<const std::uint8_t> file, const ReadLimits& limits)
{
    if (!looksLikeGif(file)) failRead(Gif, "the file does not start with a GIF signature");
    const GifLibrary* lib = gifLibrary();
    if (!lib) failRead(Gif, (std::string("giflib (") + GifLibrary::Name + ") is not installed").c_str());
    Source source{file, 0};
    int error = 0;
    GifHandle gif(lib->openRead(&source, readBytes, &error), GifCloser{lib});
    if (!gif) failGif(*lib, error);

    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (lib->getRecordType(gif.get(), &record) == GIF_ERROR) failGif(*lib, gif->Error);
        switch (record) {
        case IMAGE_DESC_RECORD_TYPE:
            if (lib->getImageDesc(gif.get()) == GIF_ERROR) failGif(*lib, gif->Error);
            return decodeFirstFrame(*lib, gif.get(), transparent, limits, file.size() - source.position);
        case EXTENSION_RECORD_TYPE:
            if (skipExtension(*lib, gif.get(), transparent) == GIF_ERROR) failGif(*lib, gif->Error);
            break;
        case TERMINATE_RECORD_TYPE: return Bitmap();
        default: failRead(Gif, "unknown block");
        }
    }
}

}  // namespace qm
