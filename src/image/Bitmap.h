#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

// A colour as 0x00RRGGBB. Real colours never have bits in the top byte, so
// InvalidColor (what a position outside a bitmap reads as) equals only itself.
using Color = std::uint32_t;
inline constexpr Color InvalidColor = 0xFFFFFFFFu;
inline constexpr Color White = 0x00FFFFFFu;
inline constexpr Color Black = 0x00000000u;

constexpr Color rgb(unsigned r, unsigned g, unsigned b) { return (Color(r & 0xFF) << 16) | (Color(g & 0xFF) << 8) | Color(b & 0xFF); }
constexpr unsigned redOf(Color c) { return (c >> 16) & 0xFF; }
constexpr unsigned greenOf(Color c) { return (c >> 8) & 0xFF; }
constexpr unsigned blueOf(Color c) { return c & 0xFF; }

// The values are what the settings file stores.
enum class PixelFormat : std::uint8_t {
    Device = 0,  // the display's own format; on X11 true-colour displays 32 bits B,G,R,X
    Bit1 = 1,
    Bit4 = 2,
    Bit8 = 3,   // with palette
    Bit15 = 4,  // 5-5-5, little-endian words, top bit unused
    Bit16 = 5,  // 5-6-5, little-endian words
    Bit24 = 6,  // B,G,R
    Bit32 = 7,  // B,G,R,X
};

int bitsPerPixel(PixelFormat format);
bool isIndexed(PixelFormat format);        // 1, 4 or 8 bits with a palette
bool isValidPixelFormat(int value);        // 0 to 7

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// The one pixel container: the Picture, the Clip, the screen image and every codec use it.
// Rows are stored top row first. Each row holds at least bytesPerLine() bytes (padded to
// 4 bytes); the storage may keep spare room to the right and below so that growing in
// small steps (a Picture joined clip by clip) does not copy everything every time.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, PixelFormat format, std::vector<Color> palette = {});
    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);
    // A bitmap moved from is what Bitmap() is: empty, no storage, 24 bits, no palette.
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    PixelFormat format() const { return format_; }
    int bitsPerPixel() const { return qm::bitsPerPixel(format_); }
    // Bytes of one row's pixels, padded to 4 bytes: the length a BMP file row has.
    std::size_t bytesPerLine() const { return lineBytes(width_, format_); }
    // Bytes from one row to the next in memory (at least bytesPerLine()).
    std::size_t stride() const { return stride_; }
    std::size_t storageBytes() const { return storageBytes_; }

    std::uint8_t* row(int y) { return data_.get() + std::size_t(y) * stride_; }
    const std::uint8_t* row(int y) const { return data_.get() + std::size_t(y) * stride_; }

    const std::vector<Color>& palette() const { return palette_; }
    // Sets the palette entries; pixel indices are not changed.
    void setPalette(std::vector<Color> palette);
    // Gives the bitmap a new palette, remapping every pixel to its nearest colour in it.
    void remapToPalette(std::vector<Color> palette);

    // The pixel's colour; a position outside the bitmap reads as InvalidColor.
    Color pixel(int x, int y) const;
    // Writes the nearest representable colour; positions outside are ignored.
    void setPixel(int x, int y, Color color);
    void fill(Color color);

    // Changes the size keeping every pixel at its coordinates; new pixels are white.
    void resize(int width, int height);
    void setWidth(int width) { resize(width, height_); }
    void setHeight(int height) { resize(width_, height); }
    // Makes room for a bitmap of this size without changing the visible size.
    void reserve(int width, int height);
    // Drops spare room kept for growth.
    void shrinkToFit();

    // Copies src's rectangle r to (dstX, dstY) unscaled, dropping what falls outside either
    // bitmap. Colours are converted where the formats differ.
    void copyRect(const Bitmap& src, Rect r, int dstX, int dstY);
    void draw(const Bitmap& src, int dstX, int dstY) { copyRect(src, {0, 0, src.width(), src.height()}, dstX, dstY); }

    // Readies the bitmap for new pixels of this format and palette (for indexed formats the
    // format's default palette unless one is given), dropping its old ones. When format and
    // palette are already these, size and storage stay for the new pixels to overwrite.
    void renew(PixelFormat format, std::vector<Color> palette = {});

    // Gives the bitmap another pixel format, keeping colours as closely as the format allows.
    // Indexed targets take the format's default palette unless one is given.
    void convertTo(PixelFormat format, std::vector<Color> palette = {});
    Bitmap converted(PixelFormat format, std::vector<Color> palette = {}) const;

    bool samePixels(const Bitmap& other) const;  // size, format, palette and every pixel

    static std::size_t lineBytes(int width, PixelFormat format);

private:
    void allocate(int capWidth, int capHeight);
    void becomeDefault() noexcept;
    void fillRect(int x0, int y0, int x1, int y1, Color color);
    std::uint32_t encode(Color color) const;  // raw pixel value for this format
    Color decode(std::uint32_t raw) const;
    std::uint32_t rawPixel(int x, int y) const;
    void setRawPixel(int x, int y, std::uint32_t v);

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::Bit24;
    std::vector<Color> palette_;
    int capWidth_ = 0;
    int capHeight_ = 0;
    std::size_t stride_ = 0;
    std::size_t storageBytes_ = 0;
    // malloc'd, so that growing in height can hand the rows to realloc, which moves large
    // blocks by remapping their pages instead of copying and touching them again.
    struct FreeStorage {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t, FreeStorage> data_;
};

// Index of the palette entry nearest to color (squared RGB distance; the first wins ties).
int nearestPaletteIndex(const std::vector<Color>& palette, Color color);

}  // namespace qm
