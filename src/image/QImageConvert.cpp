/*
 * Copies pixels between Bitmap and QImage in both directions, one row at a time, so the two sides
 * may pad their rows differently. The way out picks a QImage format with the same pixel layout and
 * then clips, widens or unpacks as needed; the way back keeps palettes and 5-6-5 pixels and sends
 * the remaining formats through 24 bits. Both directions return independent copies and share no
 * state.
 */
#include "image/QImageConvert.h"

#include <algorithm>
#include <cstring>

namespace qm {

QImage toQImage(const Bitmap& bitmap) { return toQImage(bitmap, {0, 0, bitmap.width(), bitmap.height()}); }

QImage toQImage(const Bitmap& b, Rect area)
{
    // The area is clipped to the bitmap first, since the row arithmetic below has no bounds
    // checks. An area from -5 to 10 on a bitmap 8 wide becomes 0 to 8, so the result can be
    // smaller than asked and starts at the clipped corner.
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, b.width());
    area.bottom = std::min(area.bottom, b.height());
    // Nothing left after clipping gives a null QImage, which also covers an empty bitmap.
    if (area.width() <= 0 || area.height() <= 0) return {};
    const int w = area.width(), h = area.height();
    switch (b.format()) {
    case PixelFormat::Bit32:
    case PixelFormat::Device: {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* src = b.row(area.top + y) + std::size_t(area.left) * 4;
            auto* dst = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                std::uint32_t v;
                // Copied through memcpy because the source is a plain byte row, with no promise
                // that it is aligned for 32-bit reads.
                std::memcpy(&v, src + 4 * std::size_t(x), 4);
                dst[x] = v | 0xFF000000u;  // the screen leaves the fourth byte 0
            }
        }
        return img;
    }
    case PixelFormat::Bit24: {
        // BGR888 has the byte order of a 24-bit row (blue first), so rows are copied unchanged and
        // Qt does the widening to 32 bits.
        QImage img(w, h, QImage::Format_BGR888);
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), b.row(area.top + y) + std::size_t(area.left) * 3, std::size_t(w) * 3);
        return img.convertToFormat(QImage::Format_RGB32);
    }
    case PixelFormat::Bit16:
    case PixelFormat::Bit15: {
        QImage img(w, h, b.format() == PixelFormat::Bit16 ? QImage::Format_RGB16 : QImage::Format_RGB555);
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), b.row(area.top + y) + std::size_t(area.left) * 2, std::size_t(w) * 2);
        return img;
    }
    case PixelFormat::Bit8:
    case PixelFormat::Bit4:
    case PixelFormat::Bit1: {
        QImage img(w, h, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (Color c : b.palette()) table.push_back(0xFF000000u | c);
        // Index 0 is the fallback for bad pixels below, so the table needs at least one entry.
        if (table.isEmpty()) table.push_back(0xFF000000u);
        img.setColorTable(table);
        const int bpp = b.bitsPerPixel();
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* src = b.row(area.top + y);
            std::uint8_t* dst = img.scanLine(y);
            for (int x = 0; x < w; ++x) {
                // The area may start in the middle of a byte, so the position is counted from the
                // row's start. The leftmost pixel sits in the highest bits: pixel 5 is the low
                // half of byte 2 at 4 bits, and bit 2 of byte 0 at 1 bit.
                const int sx = area.left + x;
                std::uint8_t idx;
                if (bpp == 8) idx = src[sx];
                else if (bpp == 4) idx = (sx & 1) ? (src[sx >> 1] & 0x0F) : (src[sx >> 1] >> 4);
                else idx = (src[sx >> 3] >> (7 - (sx & 7))) & 1;
                // An index beyond the colour table is drawn as entry 0.
                dst[x] = idx < table.size() ? idx : 0;
            }
        }
        return img;
    }
    }
    return {};
}

Bitmap fromQImage(const QImage& image)
{
    if (image.isNull()) return Bitmap(0, 0, PixelFormat::Bit24);
    const int w = image.width(), h = image.height();
    switch (image.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        std::vector<Color> palette;
        for (QRgb c : image.colorTable()) palette.push_back(c & 0xFFFFFFu);
        const bool mono = image.format() != QImage::Format_Indexed8;
        // Going through Indexed8 gives one index per byte for both mono bit orders, so the packing
        // loop below need not tell them apart.
        const QImage img = mono ? image.convertToFormat(QImage::Format_Indexed8) : image;
        if (palette.empty()) palette.push_back(Black);
        Bitmap b(w, h, mono ? PixelFormat::Bit1 : PixelFormat::Bit8, palette);
        for (int y = 0; y < h; ++y) {
            const uchar* src = img.constScanLine(y);
            if (!mono) {
                std::memcpy(b.row(y), src, std::size_t(w));
            } else {
                std::uint8_t* dst = b.row(y);
                // The loop below just sets bits, so the row has to start at zero. Pixel 10 sets
                // mask 0x20 in byte 1.
                std::memset(dst, 0, b.bytesPerLine());
                for (int x = 0; x < w; ++x)
                    if (src[x] & 1) dst[x >> 3] = std::uint8_t(dst[x >> 3] | (0x80u >> (x & 7)));
            }
        }
        return b;
    }
    // Just the 5-6-5 layout is copied as it is; a 5-5-5 image takes the default branch and becomes
    // 24 bits.
    case QImage::Format_RGB16: {
        Bitmap b(w, h, PixelFormat::Bit16);
        for (int y = 0; y < h; ++y) std::memcpy(b.row(y), image.constScanLine(y), std::size_t(w) * 2);
        return b;
    }
    default: {
        const QImage img = image.convertToFormat(QImage::Format_BGR888);
        Bitmap b(w, h, PixelFormat::Bit24);
        for (int y = 0; y < h; ++y) std::memcpy(b.row(y), img.constScanLine(y), std::size_t(w) * 3);
        return b;
    }
    }
}

}  // namespace qm
