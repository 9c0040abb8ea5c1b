#include "image/AreaCut.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

bool is32(PixelFormat f) { return f == PixelFormat::Device || f == PixelFormat::Bit32; }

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

int areaSide(std::int32_t from, std::int32_t to)
{
    const auto length = std::int32_t(std::uint32_t(to) - std::uint32_t(from));
    return std::clamp<std::int32_t>(length, 0, MaxClipSide);
}

void cutArea(const Bitmap& source, Rect area, Bitmap& target, Color off)
{
    const int w = areaSide(area.left, area.right);
    const int h = areaSide(area.top, area.bottom);
    target.resize(w, h);
    if (target.empty()) return;
    // The part of the area that lies on the source, in 64 bits: the area may be anywhere.
    const std::int64_t l = std::max<std::int64_t>(area.left, 0);
    const std::int64_t t = std::max<std::int64_t>(area.top, 0);
    const std::int64_t r = std::min<std::int64_t>(std::int64_t(area.left) + w, source.width());
    const std::int64_t b = std::min<std::int64_t>(std::int64_t(area.top) + h, source.height());
    const bool inside = l == area.left && t == area.top && r == std::int64_t(area.left) + w &&
                        b == std::int64_t(area.top) + h;
    if (!inside) target.fill(off);
    if (r <= l || b <= t) return;
    const int dx = int(l - area.left), dy = int(t - area.top);
    if (copyRowsFrom32(source, int(l), int(t), int(r - l), int(b - t), target, dx, dy)) return;
    target.copyRect(source, {std::int32_t(l), std::int32_t(t), std::int32_t(r), std::int32_t(b)}, dx, dy);
}

}  // namespace qm
