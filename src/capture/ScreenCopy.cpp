#include "capture/ScreenCopy.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

bool is32(PixelFormat f) { return f == PixelFormat::Device || f == PixelFormat::Bit32; }

// A side of the area as the 32-bit value the settings hold, negative sides counting as none.
int sideLength(std::int32_t from, std::int32_t to)
{
    const auto length = std::int32_t(std::uint32_t(to) - std::uint32_t(from));
    return std::clamp<std::int32_t>(length, 0, MaxClipSide);
}

// Copies a rectangle of a 32-bit image into a 32- or 24-bit one row by row; the screen image
// is in the display's 32-bit format and the Clip mostly in 24 bits, so this is the path a
// capture takes.
bool copyRowsFrom32(const Bitmap& src, int sx, int sy, int w, int h, Bitmap& dst, int dx, int dy)
{
    if (!is32(src.format())) return false;
    if (is32(dst.format())) {
        for (int y = 0; y < h; ++y)
            std::memcpy(dst.row(dy + y) + std::size_t(dx) * 4, src.row(sy + y) + std::size_t(sx) * 4, std::size_t(w) * 4);
        return true;
    }
    if (dst.format() != PixelFormat::Bit24) return false;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = src.row(sy + y) + std::size_t(sx) * 4;
        std::uint8_t* d = dst.row(dy + y) + std::size_t(dx) * 3;
        for (int x = 0; x < w; ++x, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return true;
}

}  // namespace

void CaptureSystemPalette(const Screen& screen, PaletteBuffer& buffer)
{
    buffer.version = 0;
    buffer.entries.clear();
    if (!screen.paletteBased()) return;
    buffer.version = PaletteBuffer::Version;
    buffer.entries = screen.systemPalette();
    if (buffer.entries.size() > PaletteBuffer::Capacity) buffer.entries.resize(PaletteBuffer::Capacity);
}

void CopyScreenArea(Screen& screen, int x, int y, int width, int height, Bitmap& bitmap)
{
    if (width == 0 || height == 0) return;
    bitmap.resize(width, height);
    if (screen.paletteBased()) {
        std::vector<Color> palette = screen.systemPalette();
        if (!palette.empty()) bitmap.setPalette(std::move(palette));
    }
    screen.grab(x, y, width, height, bitmap);
}

void GrabDesktop(Screen& screen, Bitmap& picture)
{
    if (picture.format() != PixelFormat::Device) picture = Bitmap(0, 0, PixelFormat::Device);
    screen.grab(0, 0, screen.width(), screen.height(), picture);
}

void CutClip(const Bitmap& screenImage, Rect area, Bitmap& clip)
{
    const int w = sideLength(area.left, area.right);
    const int h = sideLength(area.top, area.bottom);
    clip.resize(w, h);
    if (clip.empty()) return;
    // The part of the area that lies on the screen image, in 64 bits: the area may be anywhere.
    const std::int64_t l = std::max<std::int64_t>(area.left, 0);
    const std::int64_t t = std::max<std::int64_t>(area.top, 0);
    const std::int64_t r = std::min<std::int64_t>(std::int64_t(area.left) + w, screenImage.width());
    const std::int64_t b = std::min<std::int64_t>(std::int64_t(area.top) + h, screenImage.height());
    const bool inside = l == area.left && t == area.top && r == std::int64_t(area.left) + w &&
                        b == std::int64_t(area.top) + h;
    if (!inside) clip.fill(Black);
    if (r <= l || b <= t) return;
    const int dx = int(l - area.left), dy = int(t - area.top);
    if (copyRowsFrom32(screenImage, int(l), int(t), int(r - l), int(b - t), clip, dx, dy)) return;
    clip.copyRect(screenImage, {std::int32_t(l), std::int32_t(t), std::int32_t(r), std::int32_t(b)}, dx, dy);
}

}  // namespace qm
