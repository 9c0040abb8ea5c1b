/*
 * Keeps pixels in one malloc'd block and converts between formats by way of Color. rawPixel and
 * decode turn stored bits into a colour, encode and setRawPixel do the reverse, and copyRect joins
 * the two when formats or palettes differ. The visible size, width_ and height_, lies within the
 * capacity that allocate and reserve maintain together with stride_ and storageBytes_. Operations
 * that replace the whole bitmap build a second one and move it in, so running out of memory midway
 * leaves the first intact.
 */
#include "image/Bitmap.h"

#include "core/MemoryBudget.h"
#include "image/Palettes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

namespace qm {

int bitsPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Bit1: return 1;
    case PixelFormat::Bit4: return 4;
    case PixelFormat::Bit8: return 8;
    case PixelFormat::Bit15:
    case PixelFormat::Bit16: return 16;
    case PixelFormat::Bit24: return 24;
    case PixelFormat::Device:
    case PixelFormat::Bit32: return 32;
    }
    // Reached only by a value outside the enumeration, which is then treated as 32 bits.
    return 32;
}

bool isIndexed(PixelFormat format)
{
    return format == PixelFormat::Bit1 || format == PixelFormat::Bit4 || format == PixelFormat::Bit8;
}

bool isValidPixelFormat(int value) { return value >= 0 && value <= 7; }

int nearestPaletteIndex(const std::vector<Color>& palette, Color color)
{
    // An empty palette yields index 0, which decode reads back as black.
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    const int r = int(redOf(color)), g = int(greenOf(color)), b = int(blueOf(color));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const long dr = long(redOf(palette[i])) - r;
        const long dg = long(greenOf(palette[i])) - g;
        const long db = long(blueOf(palette[i])) - b;
        // For 0x808080 and a palette of black and white, black is 3 * 128 * 128 = 49152 away and
        // white 3 * 127 * 127 = 48387, so white is chosen.
        const long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
            if (d == 0) break;
        }
    }
    return best;
}

namespace {

// Nearest-colour lookups repeat the same few colours over and over; remember them.
class NearestCache {
public:
    // Keeps a reference, so the palette must outlive the cache and stay unchanged while it is
    // used.
    explicit NearestCache(const std::vector<Color>& palette) : palette_(palette) {}
    int operator()(Color c)
    {
        // A run of equal pixels is answered here without even a hash lookup. The initial
        // InvalidColor matches no real colour, so the first one is looked up.
        if (c == last_) return lastIndex_;
        auto [it, inserted] = cache_.try_emplace(c, 0);
        if (inserted) it->second = nearestPaletteIndex(palette_, c);
        last_ = c;
        lastIndex_ = it->second;
        return lastIndex_;
    }

private:
    const std::vector<Color>& palette_;
    std::unordered_map<Color, int> cache_;
    Color last_ = InvalidColor;
    int lastIndex_ = 0;
};

std::size_t checkedBytes(std::size_t a, std::size_t b)
{
    // Dividing first tests for overflow without causing it; the product would exceed the limit
    // exactly when a is greater than max / b.
    if (b != 0 && a > std::numeric_limits<std::size_t>::max() / b) throw std::bad_alloc();
    return a * b;
}

}  // namespace

std::size_t Bitmap::lineBytes(int width, PixelFormat format)
{
    if (width <= 0) return 0;
    const std::size_t bits = checkedBytes(std::size_t(width), std::size_t(qm::bitsPerPixel(format)));
    // Rounds up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words,
    // so 12 bytes.
    return ((bits + 31) / 32) * 4;
}

Bitmap::Bitmap(int width, int height, PixelFormat format, std::vector<Color> palette) : format_(format)
{
    // An indexed bitmap without a palette would have no colours to match against, so it gets the
    // default one. The resize that follows counts as growth from 0 x 0 and paints the new pixels
    // white.
    palette_ = isIndexed(format) ? (palette.empty() ? defaultPalette(format) : std::move(palette)) : std::move(palette);
    resize(width, height);
}

Bitmap::Bitmap(const Bitmap& other)
    : width_(other.width_), height_(other.height_), format_(other.format_), palette_(other.palette_)
{
    // Only the visible size is allocated, so a copy has no spare room; shrinkToFit relies on this.
    // The strides may therefore differ, and the pixels are copied row by row.
    allocate(width_, height_);
    const std::size_t n = bytesPerLine();
    if (n == 0) return;  // no pixels: a bitmap of width 0 has no rows to copy
    for (int y = 0; y < height_; ++y) std::memcpy(row(y), other.row(y), n);
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : width_(other.width_), height_(other.height_), format_(other.format_), palette_(std::move(other.palette_)),
      capWidth_(other.capWidth_), capHeight_(other.capHeight_), stride_(other.stride_),
      storageBytes_(other.storageBytes_), data_(std::move(other.data_))
{
    // Moving data_ empties only the pointer; the sizes in other would still describe storage it no
    // longer has.
    other.becomeDefault();
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept
{
    // Without this test, moving a bitmap onto itself would end in becomeDefault wiping it.
    if (this != &other) {
        width_ = other.width_;
        height_ = other.height_;
        format_ = other.format_;
        palette_ = std::move(other.palette_);
        capWidth_ = other.capWidth_;
        capHeight_ = other.capHeight_;
        stride_ = other.stride_;
        storageBytes_ = other.storageBytes_;
        data_ = std::move(other.data_);
        other.becomeDefault();
    }
    return *this;
}

void Bitmap::becomeDefault() noexcept
{
    // These values must match the member initialisers in the class, and a newly added field needs
    // resetting here as well.
    width_ = height_ = 0;
    format_ = PixelFormat::Bit24;
    palette_.clear();
    capWidth_ = capHeight_ = 0;
    stride_ = storageBytes_ = 0;
    data_.reset();
}

Bitmap& Bitmap::operator=(const Bitmap& other)
{
    if (this != &other) {
        // The copy may throw, but the move that follows cannot, so a failed assignment leaves this
        // bitmap unchanged.
        Bitmap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Bitmap::allocate(int capWidth, int capHeight)
{
    // Asked before anything changes: with overcommit, a malloc that succeeds is no promise.
    requireMemoryFor(capWidth, capHeight,
                     checkedBytes(lineBytes(std::max(capWidth, 0), format_), std::size_t(std::max(capHeight, 0))));
    capWidth_ = std::max(capWidth, 0);
    capHeight_ = std::max(capHeight, 0);
    stride_ = lineBytes(capWidth_, format_);
    storageBytes_ = checkedBytes(stride_, std::size_t(capHeight_));
    // The old block is freed before the new one is requested, and the new bytes are uninitialised.
    // Callers therefore use allocate only on a bitmap that has no pixels to lose, and fill the
    // rows themselves.
    data_.reset();
    if (storageBytes_ == 0) return;
    data_.reset(static_cast<std::uint8_t*>(std::malloc(storageBytes_)));
    if (!data_) throw std::bad_alloc();
}

void Bitmap::FreeStorage::operator()(std::uint8_t* p) const { std::free(p); }

void Bitmap::setPalette(std::vector<Color> palette)
{
    // An 8-bit index reaches no further than entry 255.
    if (palette.size() > 256) palette.resize(256);
    palette_ = std::move(palette);
}

void Bitmap::remapToPalette(std::vector<Color> palette)
{
    if (!isIndexed(format_)) {
        // Direct formats keep colours as they are; the palette only travels along.
        setPalette(std::move(palette));
        return;
    }
    // An empty palette does not clear the present one here: convertTo takes it to mean the palette
    // already in use, or the default if there is none.
    convertTo(format_, std::move(palette));
}

std::uint32_t Bitmap::encode(Color c) const
{
    switch (format_) {
    case PixelFormat::Bit1:
    case PixelFormat::Bit4:
    case PixelFormat::Bit8: return std::uint32_t(nearestPaletteIndex(palette_, c));
    // Keeps the top bits of each channel: red 255, green 128, blue 0 become 31, 16 and 0, which
    // makes 0x7E00 here and 0xFC00 in the 5-6-5 case below, where green keeps 6 bits.
    case PixelFormat::Bit15: return ((redOf(c) >> 3) << 10) | ((greenOf(c) >> 3) << 5) | (blueOf(c) >> 3);
    case PixelFormat::Bit16: return ((redOf(c) >> 3) << 11) | ((greenOf(c) >> 2) << 5) | (blueOf(c) >> 3);
    case PixelFormat::Bit24:
    case PixelFormat::Bit32:
    case PixelFormat::Device: return c & 0xFFFFFFu;
    }
    return 0;
}

Color Bitmap::decode(std::uint32_t raw) const
{
    switch (format_) {
    case PixelFormat::Bit1:
    case PixelFormat::Bit4:
    // An index past the end of a short palette reads as black instead of reading beyond the
    // vector.
    case PixelFormat::Bit8: return raw < palette_.size() ? palette_[raw] : Black;
    case PixelFormat::Bit15: {
        const unsigned r = (raw >> 10) & 31, g = (raw >> 5) & 31, b = raw & 31;
        // Repeating the top bits in the low ones stretches the range to its full width: 31 gives
        // 248 + 7 = 255 and 0 stays 0. The top five bits are unchanged, so encoding the result
        // gives the same raw value.
        return rgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
    }
    case PixelFormat::Bit16: {
        const unsigned r = (raw >> 11) & 31, g = (raw >> 5) & 63, b = raw & 31;
        return rgb((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
    }
    case PixelFormat::Bit24:
    case PixelFormat::Bit32:
    case PixelFormat::Device: return raw & 0xFFFFFFu;
    }
    return Black;
}

std::uint32_t Bitmap::rawPixel(int x, int y) const
{
    // No bounds check here or in setRawPixel: callers must have clipped x and y, as pixel,
    // setPixel, fillRect and copyRect do.
    const std::uint8_t* p = row(y);
    switch (bitsPerPixel()) {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 7 - 2 = 5. In
    // the 4-bit case the even x has the high half of the byte.
    case 1: return (p[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? (p[x >> 1] & 0x0Fu) : (p[x >> 1] >> 4);
    case 8: return p[x];
    case 16: return std::uint32_t(p[2 * x]) | (std::uint32_t(p[2 * x + 1]) << 8);
    case 24: return std::uint32_t(p[3 * x]) | (std::uint32_t(p[3 * x + 1]) << 8) | (std::uint32_t(p[3 * x + 2]) << 16);
    default: {
        std::uint32_t v;
        std::memcpy(&v, p + 4 * std::size_t(x), 4);
        return v;
    }
    }
}

void Bitmap::setRawPixel(int x, int y, std::uint32_t v)
{
    std::uint8_t* p = row(y);
    switch (bitsPerPixel()) {
    case 1: {
        // Only this pixel's bit changes, as the other seven belong to its neighbours; x = 10 gives
        // the mask 0x20 in byte 1.
        const std::uint8_t mask = std::uint8_t(0x80u >> (x & 7));
        p[x >> 3] = (v & 1) ? std::uint8_t(p[x >> 3] | mask) : std::uint8_t(p[x >> 3] & ~mask);
        break;
    }
    case 4:
        if (x & 1) p[x >> 1] = std::uint8_t((p[x >> 1] & 0xF0u) | (v & 0x0Fu));
        else p[x >> 1] = std::uint8_t((p[x >> 1] & 0x0Fu) | ((v & 0x0Fu) << 4));
        break;
    case 8: p[x] = std::uint8_t(v); break;
    case 16:
        p[2 * x] = std::uint8_t(v);
        p[2 * x + 1] = std::uint8_t(v >> 8);
        break;
    case 24:
        p[3 * x] = std::uint8_t(v);
        p[3 * x + 1] = std::uint8_t(v >> 8);
        p[3 * x + 2] = std::uint8_t(v >> 16);
        break;
    default: std::memcpy(p + 4 * std::size_t(x), &v, 4); break;
    }
}

Color Bitmap::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return InvalidColor;
    return decode(rawPixel(x, y));
}

void Bitmap::setPixel(int x, int y, Color color)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    setRawPixel(x, y, encode(color));
}

void Bitmap::fillRect(int x0, int y0, int x1, int y1, Color color)
{
    // The right and bottom edges are exclusive. After clipping to the visible size, the writes
    // below need no further checks.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_);
    y1 = std::min(y1, height_);
    if (x0 >= x1 || y0 >= y1) return;
    const std::uint32_t raw = encode(color);
    const int bpp = bitsPerPixel();
    // Pixels smaller than a byte share bytes with neighbours outside the rectangle, so whole-byte
    // fills cannot be used.
    if (bpp < 8) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) setRawPixel(x, y, raw);
        return;
    }
    const std::size_t bytes = std::size_t(bpp / 8);
    std::uint8_t pattern[4];
    // Lowest byte first, the order in which setRawPixel stores 16- and 24-bit pixels.
    for (std::size_t i = 0; i < 4; ++i) pattern[i] = std::uint8_t(raw >> (8 * i));
    // Build one filled row segment, then copy it to every row.
    std::uint8_t* first = row(y0) + std::size_t(x0) * bytes;
    const std::size_t count = std::size_t(x1 - x0);
    // memset works only when all bytes of a pixel are equal, as with white in 24 bits. In 32 bits
    // white has a zero fourth byte, so that size takes the pattern loop.
    const bool uniform = (bytes == 1) || (bytes == 3 && pattern[0] == pattern[1] && pattern[1] == pattern[2]) ||
                         (bytes == 2 && pattern[0] == pattern[1]);
    if (uniform) {
        std::memset(first, pattern[0], count * bytes);
    } else {
        for (std::size_t i = 0; i < count; ++i) std::memcpy(first + i * bytes, pattern, bytes);
    }
    for (int y = y0 + 1; y < y1; ++y) std::memcpy(row(y) + std::size_t(x0) * bytes, first, count * bytes);
}

void Bitmap::fill(Color color) { fillRect(0, 0, width_, height_, color); }

void Bitmap::reserve(int width, int height)
{
    // Capacity never shrinks here, and each dimension keeps the larger of its old and new values.
    if (width <= capWidth_ && height <= capHeight_) return;
    const int newCapW = std::max(width, capWidth_);
    const int newCapH = std::max(height, capHeight_);
    // Rows stay at their offsets only if the stride is unchanged. That also covers a wider bitmap
    // that fits the padding: at 1 bit, widths 10 and 20 both take 4 bytes.
    if (data_ && lineBytes(newCapW, format_) == stride_) {
        // Same rows, more of them: the storage grows where it is.
        const std::size_t bytes = checkedBytes(stride_, std::size_t(newCapH));
        requireMemoryFor(newCapW, newCapH, bytes - storageBytes_);
        // If realloc fails, the old block is still valid and owned by data_. If it succeeds, the
        // old pointer is gone, so data_ must release it without freeing it.
        void* grown = std::realloc(data_.get(), bytes);
        if (!grown) throw std::bad_alloc();
        (void)data_.release();
        data_.reset(static_cast<std::uint8_t*>(grown));
        capWidth_ = newCapW;
        capHeight_ = newCapH;
        storageBytes_ = bytes;
        return;
    }
    // The new storage is made in full before the old one is let go, so running out of memory
    // leaves the bitmap as it was.
    Bitmap grown(0, 0, format_);
    grown.allocate(newCapW, newCapH);
    const std::size_t n = bytesPerLine();
    if (n != 0 && data_)
        for (int y = 0; y < height_; ++y) std::memcpy(grown.row(y), row(y), n);
    // Only the storage and its measurements are taken over; the visible size and the palette stay
    // as they are, since grown has just a default palette.
    data_ = std::move(grown.data_);
    capWidth_ = grown.capWidth_;
    capHeight_ = grown.capHeight_;
    stride_ = grown.stride_;
    storageBytes_ = grown.storageBytes_;
}

void Bitmap::shrinkToFit()
{
    if (capWidth_ == width_ && capHeight_ == height_) return;
    Bitmap copy(*this);
    *this = std::move(copy);
}

void Bitmap::resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Shrinking changes only the visible size below and keeps the storage, so growing back needs
    // no allocation.
    if (width == width_ && height == height_) return;
    const int oldW = width_, oldH = height_;
    if (width > capWidth_ || height > capHeight_) {
        // Growing past the spare room: keep the room in the dimension that did not grow.
        reserve(std::max(width, capWidth_), std::max(height, capHeight_));
    }
    // The new size must be set before filling, because fillRect clips to it.
    width_ = width;
    height_ = height;
    // From 4 x 3 to 6 x 5 this paints columns 4 and 5 of rows 0 to 2, then the next line paints
    // rows 3 and 4 in full. Spare room can hold old pixels, so this is needed even when nothing
    // was allocated.
    if (width > oldW) fillRect(oldW, 0, width, std::min(oldH, height), White);
    if (height > oldH) fillRect(0, oldH, width, height, White);
}

void Bitmap::copyRect(const Bitmap& src, Rect r, int dstX, int dstY)
{
    // Clip against the source, then against the target.
    if (r.left < 0) { dstX -= r.left; r.left = 0; }
    // Cutting off the source's missing edge moves the destination by the same amount, so the
    // remaining pixels land where they would have: top = -5 with dstY = 2 becomes row 0 at 7.
    if (r.top < 0) { dstY -= r.top; r.top = 0; }
    r.right = std::min(r.right, src.width_);
    r.bottom = std::min(r.bottom, src.height_);
    if (dstX < 0) { r.left -= dstX; dstX = 0; }
    if (dstY < 0) { r.top -= dstY; dstY = 0; }
    // In 64 bits, as the rectangle may lie anywhere; the smaller of the two fits in 32 bits again.
    r.right = std::int32_t(std::min<std::int64_t>(r.right, std::int64_t(r.left) + (width_ - dstX)));
    r.bottom = std::int32_t(std::min<std::int64_t>(r.bottom, std::int64_t(r.top) + (height_ - dstY)));
    if (r.right <= r.left || r.bottom <= r.top) return;
    const int w = r.width(), h = r.height();
    const int bpp = bitsPerPixel();
    // Indexed raw values mean the same only under equal palettes. Device and Bit32 count as
    // different formats and go through decode and encode.
    const bool sameRaw = bpp == src.bitsPerPixel() && format_ == src.format_ &&
                         (!isIndexed(format_) || palette_ == src.palette_);
    // The recursion ends after one step, as the temporary is a different object; r is already
    // clipped by then.
    if (&src == this) {
        // The rows read and written may overlap: copy from a copy.
        copyRect(Bitmap(src), r, dstX, dstY);
        return;
    }
    if (sameRaw && bpp >= 8) {
        const std::size_t bytes = std::size_t(bpp / 8);
        for (int y = 0; y < h; ++y)
            std::memcpy(row(dstY + y) + std::size_t(dstX) * bytes, src.row(r.top + y) + std::size_t(r.left) * bytes,
                        std::size_t(w) * bytes);
        return;
    }
    // Pixels below 8 bits may start at different bit positions in source and target, so they move
    // one at a time, still without any colour lookup.
    if (sameRaw) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) setRawPixel(dstX + x, dstY + y, src.rawPixel(r.left + x, r.top + y));
        return;
    }
    if (isIndexed(format_)) {
        // The palette is searched once for each distinct colour in the rectangle, not for each
        // pixel.
        NearestCache nearest(palette_);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                setRawPixel(dstX + x, dstY + y, std::uint32_t(nearest(src.decode(src.rawPixel(r.left + x, r.top + y)))));
        return;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setRawPixel(dstX + x, dstY + y, encode(src.decode(src.rawPixel(r.left + x, r.top + y))));
}

void Bitmap::renew(PixelFormat format, std::vector<Color> palette)
{
    // Building the empty bitmap first settles which palette applies, so the comparison below also
    // works when the default was asked for.
    Bitmap fresh(0, 0, format, std::move(palette));
    // Here the old size and pixels remain; otherwise the bitmap becomes 0 x 0 and needs a resize
    // before use.
    if (format_ == fresh.format_ && palette_ == fresh.palette_) return;
    *this = std::move(fresh);
}

void Bitmap::convertTo(PixelFormat format, std::vector<Color> palette)
{
    if (isIndexed(format) && palette.empty()) palette = (format == format_ && !palette_.empty()) ? palette_ : defaultPalette(format);
    // Direct formats drop the palette here, so a 24-bit bitmap that carries one is rebuilt without
    // it even when asked for 24 bits again.
    if (!isIndexed(format)) palette.clear();
    if (format == format_ && palette == palette_) return;
    Bitmap target(0, 0, format, std::move(palette));
    target.resize(width_, height_);
    // The copy does the colour conversion; this bitmap is replaced only once it is complete.
    target.copyRect(*this, {0, 0, width_, height_}, 0, 0);
    *this = std::move(target);
}

Bitmap Bitmap::converted(PixelFormat format, std::vector<Color> palette) const
{
    Bitmap copy(*this);
    copy.convertTo(format, std::move(palette));
    return copy;
}

bool Bitmap::samePixels(const Bitmap& other) const
{
    if (width_ != other.width_ || height_ != other.height_ || format_ != other.format_ || palette_ != other.palette_)
        return false;
    // Only visible pixels are compared, row by row: the strides may differ, and padding and spare
    // room can hold any bytes.
    const int bpp = bitsPerPixel();
    for (int y = 0; y < height_; ++y) {
        if (bpp >= 8) {
            // 32-bit pixels compare without their unused fourth byte.
            if (bpp == 32) {
                for (int x = 0; x < width_; ++x)
                    if ((rawPixel(x, y) & 0xFFFFFFu) != (other.rawPixel(x, y) & 0xFFFFFFu)) return false;
            } else if (std::memcmp(row(y), other.row(y), std::size_t(width_) * std::size_t(bpp / 8)) != 0) {
                return false;
            }
        } else {
            // The last byte of a row may have unused bits, so pixels below 8 bits are compared
            // singly and not as bytes.
            for (int x = 0; x < width_; ++x)
                if (rawPixel(x, y) != other.rawPixel(x, y)) return false;
        }
    }
    return true;
}

}  // namespace qm
