/*
 * Paints a made-up desktop into a 32-bit Picture: a noisy wallpaper, overlapping windows of text,
 * tables, photos and charts, and a task bar. Painting runs back to front straight into the
 * Picture's pixels, so later shapes cover earlier ones and the order of the calls is part of the
 * result. One fixed-seed generator is handed through the font and then every window, so one draw
 * more or less in any step changes everything drawn from it afterwards. The wallpaper draws
 * nothing from that generator, and pixel noise comes from a hash of the position instead.
 */
#include "ScreenLikePicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qm::bench {

namespace {

// A 64-bit xorshift generator. The seed must not be zero, because shifts and XORs would keep a
// zero state at zero for good.
class Random {
public:
    explicit Random(std::uint64_t seed) : s_(seed) {}
    std::uint32_t next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return std::uint32_t(s_ >> 11);
    }
    // Both ends are included: range(2, 4) takes next() modulo 3 and gives 2, 3 or 4. hi must not
    // be below lo; hi == lo - 1 would divide by zero.
    int range(int lo, int hi) { return lo + int(next() % std::uint32_t(hi - lo + 1)); }

private:
    std::uint64_t s_;
};

// Depends on the position alone and keeps no state, so noise can be computed for any pixel in any
// order. The products wrap, as unsigned arithmetic allows.
std::uint32_t hash(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

int clamp255(int v) { return std::clamp(v, 0, 255); }

// Draws on a Bitmap it does not own, which must outlive it and have four bytes per pixel, stored
// blue, green, red, zero.
class Canvas {
public:
    explicit Canvas(Bitmap& b) : b_(b) {}
    int width() const { return b_.width(); }
    int height() const { return b_.height(); }

    void put(int x, int y, Color c)
    {
        // Shapes may hang over the edges, as windows placed at a negative x do; their outside
        // pixels are dropped here.
        if (x < 0 || y < 0 || x >= width() || y >= height()) return;
        std::uint8_t* p = b_.row(y) + 4 * std::size_t(x);
        p[0] = std::uint8_t(blueOf(c));
        p[1] = std::uint8_t(greenOf(c));
        p[2] = std::uint8_t(redOf(c));
        p[3] = 0;
    }
    // Has no bounds check, so the caller must test the position first, as blend does.
    Color get(int x, int y) const
    {
        const std::uint8_t* p = b_.row(y) + 4 * std::size_t(x);
        return rgb(p[2], p[1], p[0]);
    }
    void fill(int x0, int y0, int w, int h, Color c)
    {
        // The rectangle is cut to the canvas before looping; a zero or negative width or height
        // paints nothing.
        for (int y = std::max(y0, 0); y < std::min(y0 + h, height()); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + w, width()); ++x) put(x, y, c);
    }
    void frame(int x0, int y0, int w, int h, Color c)
    {
        fill(x0, y0, w, 1, c);
        fill(x0, y0 + h - 1, w, 1, c);
        fill(x0, y0, 1, h, c);
        fill(x0 + w - 1, y0, 1, h, c);
    }
    // A vertical gradient from top to bottom colour.
    void gradient(int x0, int y0, int w, int h, Color top, Color bottom)
    {
        for (int y = 0; y < h; ++y) {
            // A single row takes the top colour, which avoids dividing by zero. With h = 30 the
            // last row has t = 29 / 29 = 1, exactly the bottom colour.
            const double t = h > 1 ? double(y) / (h - 1) : 0.0;
            const Color c = rgb(unsigned(std::lround(redOf(top) + t * (int(redOf(bottom)) - int(redOf(top))))),
                                unsigned(std::lround(greenOf(top) + t * (int(greenOf(bottom)) - int(greenOf(top))))),
                                unsigned(std::lround(blueOf(top) + t * (int(blueOf(bottom)) - int(blueOf(top))))));
            fill(x0, y0 + y, w, 1, c);
        }
    }
    // Blends colour c over the pixel with coverage a (0..255), as anti-aliased text does.
    void blend(int x, int y, Color c, int a)
    {
        if (x < 0 || y < 0 || x >= width() || y >= height() || a <= 0) return;
        const Color bg = get(x, y);
        // Adding 127 rounds to the nearest value: text 20 over grey 240 at coverage 141 gives
        // (2820 + 27360 + 127) / 255 = 118. Coverage 255 gives the text colour unchanged.
        auto mix = [a](unsigned f, unsigned b) { return unsigned((int(f) * a + int(b) * (255 - a) + 127) / 255); };
        put(x, y, rgb(mix(redOf(c), redOf(bg)), mix(greenOf(c), greenOf(bg)), mix(blueOf(c), blueOf(bg))));
    }

private:
    Bitmap& b_;
};

// A small font of made-up glyphs: strokes on a 3x supersampled grid, averaged down, so
// edges get the in-between coverages of real anti-aliased text.
class Font {
public:
    static constexpr int W = 7, H = 13;
    explicit Font(Random& rnd)
    {
        for (auto& glyph : glyphs_) {
            std::array<std::uint8_t, W * 3 * H * 3> hi{};
            const int strokes = rnd.range(2, 4);
            for (int s = 0; s < strokes; ++s) {
                int x = rnd.range(2, W * 3 - 3), y = rnd.range(6, H * 3 - 4);
                const int dx = rnd.range(-1, 1), dy = rnd.range(-1, 1);
                const int len = rnd.range(8, 24);
                for (int i = 0; i < len; ++i) {
                    // The pen is a 3x3 square, one final pixel wide. A stroke may walk off the
                    // grid, so each dot is tested before it is set.
                    for (int oy = 0; oy < 3; ++oy)
                        for (int ox = 0; ox < 3; ++ox) {
                            const int px = x + ox, py = y + oy;
                            if (px >= 0 && py >= 0 && px < W * 3 && py < H * 3) hi[std::size_t(py * W * 3 + px)] = 1;
                        }
                    x += dx;
                    // A stroke that drew no direction goes straight down rather than staying a
                    // dot.
                    y += (dx == 0 && dy == 0) ? 1 : dy;
                }
            }
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    int sum = 0;
                    for (int oy = 0; oy < 3; ++oy)
                        for (int ox = 0; ox < 3; ++ox) sum += hi[std::size_t((y * 3 + oy) * W * 3 + x * 3 + ox)];
                    // The 0 to 9 dots set in a cell become coverage 0 to 255; 5 dots give 141.
                    glyph[std::size_t(y * W + x)] = std::uint8_t(sum * 255 / 9);
                }
        }
    }
    // Draws a line of text of n glyphs; returns the width used.
    int text(Canvas& c, int x, int y, int n, Color color, Random& rnd) const
    {
        int cx = x;
        for (int i = 0; i < n; ++i) {
            // About one place in seven is a space, 7 pixels wide; a glyph takes 8, so n glyphs
            // never need more than 8 * n pixels.
            if (rnd.range(0, 6) == 0) {
                cx += W;  // a space
                continue;
            }
            const auto& g = glyphs_[std::size_t(rnd.range(0, int(glyphs_.size()) - 1))];
            for (int gy = 0; gy < H; ++gy)
                for (int gx = 0; gx < W; ++gx) c.blend(cx + gx, y + gy, color, g[std::size_t(gy * W + gx)]);
            cx += W + 1;
        }
        return cx - x;
    }

private:
    std::array<std::array<std::uint8_t, W * H>, 64> glyphs_{};
};

void wallpaper(Canvas& c)
{
    // The waves are sums of a part in x and a part in y, so sines are computed once per column and
    // row: 12,000 positions instead of 33 million at 7680 x 4320.
    const int w = c.width(), h = c.height();
    std::vector<double> ax(static_cast<std::size_t>(w)), bx(static_cast<std::size_t>(w));
    std::vector<double> ay(static_cast<std::size_t>(h)), by(static_cast<std::size_t>(h));
    for (int x = 0; x < w; ++x) {
        ax[std::size_t(x)] = 60 * std::sin(x / 530.0) + 30 * std::sin(x / 97.0);
        bx[std::size_t(x)] = 50 * std::cos(x / 810.0);
    }
    for (int y = 0; y < h; ++y) {
        ay[std::size_t(y)] = 50 * std::cos(y / 410.0) + 20 * std::sin(y / 61.0);
        by[std::size_t(y)] = 60 * std::sin(y / 700.0);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Sensor noise, independent per channel.
            const std::uint32_t n = hash(std::uint32_t(x), std::uint32_t(y));
            const int nr = int(n % 13) - 6, ng = int((n >> 8) % 13) - 6, nb = int((n >> 16) % 13) - 6;
            const double a = ax[std::size_t(x)] + ay[std::size_t(y)], b = bx[std::size_t(x)] + by[std::size_t(y)];
            // The waves can push a channel below 0 or above 255, so it is clamped before the
            // conversion to unsigned, where a negative value would wrap.
            c.put(x, y, rgb(unsigned(clamp255(int(90 + a + 0.3 * b) + nr)), unsigned(clamp255(int(120 + 0.5 * a + b) + ng)),
                            unsigned(clamp255(int(170 - 0.4 * a + 0.6 * b) + nb))));
        }
}

void photo(Canvas& c, int x0, int y0, int w, int h, Random& rnd)
{
    const double f1 = rnd.range(20, 90), f2 = rnd.range(20, 90), p = rnd.range(0, 100);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double v = std::sin(x / f1 + p) + std::cos(y / f2) + std::sin((x + y) / (f1 + f2));
            // Hashing canvas positions rather than positions in the photo gives photos at
            // different places different noise.
            const std::uint32_t n = hash(std::uint32_t(x0 + x), std::uint32_t(y0 + y));
            const int nr = int(n % 9) - 4, ng = int((n >> 8) % 9) - 4, nb = int((n >> 16) % 9) - 4;
            c.put(x0 + x, y0 + y, rgb(unsigned(clamp255(int(128 + 40 * v) + nr)), unsigned(clamp255(int(100 + 50 * std::sin(v)) + ng)),
                                      unsigned(clamp255(int(80 + 30 * v * v) + nb))));
        }
}

void table(Canvas& c, const Font& font, int x0, int y0, int w, int h, Random& rnd)
{
    const int rowH = 22, cols = std::max(2, w / 160);
    // A width of 580 gives 3 columns of 193 pixels. Cell text is at most 193 / 8 - 2 = 22 glyphs,
    // 176 pixels after the inset of 6, so it stays inside its column.
    const int colW = w / cols;
    c.fill(x0, y0, w, rowH, rgb(225, 228, 235));
    // Only whole rows are drawn: a height of 120 holds the header and 4 rows, and the last 10
    // pixels keep what was there.
    for (int y = y0 + rowH, r = 0; y + rowH <= y0 + h; y += rowH, ++r) {
        c.fill(x0, y, w, rowH, r % 2 ? rgb(255, 255, 255) : rgb(245, 247, 250));
        for (int k = 0; k < cols; ++k) font.text(c, x0 + k * colW + 6, y + 5, rnd.range(3, colW / 8 - 2), rgb(30, 30, 30), rnd);
        c.fill(x0, y + rowH - 1, w, 1, rgb(218, 220, 224));
    }
    // Column lines come after the rows, whose fills would cover them.
    for (int k = 0; k < cols; ++k) {
        font.text(c, x0 + k * colW + 6, y0 + 5, rnd.range(3, 10), rgb(0, 0, 0), rnd);
        c.fill(x0 + k * colW, y0, 1, h, rgb(200, 202, 208));
    }
    c.frame(x0, y0, w, h, rgb(160, 160, 170));
}

void chart(Canvas& c, int x0, int y0, int w, int h, Random& rnd)
{
    c.fill(x0, y0, w, h, rgb(255, 255, 255));
    for (int y = y0 + h - 1; y > y0; y -= 40) c.fill(x0, y, w, 1, rgb(230, 230, 230));
    const int bars = std::max(3, w / 60);
    for (int i = 0; i < bars; ++i) {
        // Needs a height that keeps h / 8 at or below h - 10; window passes at least 91.
        const int bh = rnd.range(h / 8, h - 10);
        const Color top = rgb(unsigned(rnd.range(40, 120)), unsigned(rnd.range(90, 200)), unsigned(rnd.range(160, 255)));
        c.gradient(x0 + i * (w / bars) + 8, y0 + h - bh, w / bars - 16, bh, top, rgb(20, 40, 90));
    }
}

void window(Canvas& c, const Font& font, int x0, int y0, int w, int h, Random& rnd)
{
    c.fill(x0, y0, w, h, rgb(240, 240, 240));
    c.gradient(x0, y0, w, 30, rgb(70, 110, 190), rgb(40, 70, 140));
    font.text(c, x0 + 12, y0 + 9, rnd.range(10, 40), rgb(255, 255, 255), rnd);
    // Toolbar buttons.
    for (int bx = x0 + 6; bx + 80 < x0 + w; bx += 86) {
        c.gradient(bx, y0 + 36, 80, 26, rgb(252, 252, 252), rgb(214, 218, 224));
        c.frame(bx, y0 + 36, 80, 26, rgb(172, 176, 184));
        font.text(c, bx + 8, y0 + 42, 7, rgb(20, 20, 20), rnd);
    }
    int y = y0 + 70;
    const int inner = w - 20;
    // More than 100 pixels must remain, so after the margin of 10 a block is at least 91 high.
    // Each turn moves y on by at least 101, which ends the loop; a shorter rest stays plain grey.
    while (y + 100 < y0 + h) {
        const int kind = rnd.range(0, 3);
        const int ph = std::min(rnd.range(120, 500), y0 + h - y - 10);
        if (kind == 0) {
            for (int line = 0; line + 18 < ph; line += 18) font.text(c, x0 + 12, y + line, rnd.range(20, inner / 9), rgb(20, 20, 20), rnd);
        } else if (kind == 1) {
            table(c, font, x0 + 10, y, inner, ph, rnd);
        } else if (kind == 2) {
            photo(c, x0 + 10, y, inner, ph, rnd);
        } else {
            chart(c, x0 + 10, y, inner, ph, rnd);
        }
        y += ph + 10;
    }
    c.frame(x0, y0, w, h, rgb(90, 90, 100));
}

}  // namespace

Bitmap makeScreenLikePicture(int width, int height)
{
    Bitmap picture(width, height, PixelFormat::Bit32);
    Canvas c(picture);
    Random rnd(20260101);
    const Font font(rnd);
    wallpaper(c);
    // Windows tile most of the desktop, overlapping, as on a busy large screen.
    const int count = std::max(1, width * height / 1500000);
    // 7680 x 4320 gives 22 windows, and a small Picture still gets one. The product is an int, so
    // it must stay below 2^31.
    for (int i = 0; i < count; ++i) {
        // Capping both limits at the Picture's size keeps the range valid when it is small: a
        // width of 500 gives range(500, 500).
        const int w = rnd.range(std::min(600, width), std::min(2400, width));
        const int h = rnd.range(std::min(400, height), std::min(1600, height));
        window(c, font, rnd.range(-100, std::max(0, width - w + 100)), rnd.range(0, std::max(0, height - h - 40)), w, h, rnd);
    }
    // Drawn last so that it lies over any window reaching into the bottom 40 rows.
    c.gradient(0, height - 40, width, 40, rgb(50, 54, 62), rgb(24, 26, 30));  // task bar
    for (int x = 10; x + 160 < width; x += 170) c.frame(x, height - 34, 160, 28, rgb(90, 96, 110));
    return picture;
}

}  // namespace qm::bench
