#include "editing/RotateBitmap.h"

#include "core/CommandError.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace qm {

namespace {

// One pixel as a unit of bytes. The loads and stores go through memcpy: the rows are byte
// arrays, and a fixed-size memcpy compiles to a single move.
template <std::size_t N>
struct Bytes {
    std::uint8_t b[N];
};

template <class P>
P load(const std::uint8_t* p)
{
    P v;
    std::memcpy(&v, p, sizeof(P));
    return v;
}

template <class P>
void store(std::uint8_t* p, const P& v)
{
    std::memcpy(p, &v, sizeof(P));
}

// Turns are done tile by tile so that the source rows and the target rows of one tile stay
// in the cache while it is worked on; a whole column of a large bitmap would not. The tiles
// go down one strip of source columns after another, so that one band of target rows is
// filled whole before the next (128 measured best on large pictures: 64 and 256 took 10-15%
// longer).
constexpr int TileSize = 128;

using Vec4 = std::uint32_t __attribute__((vector_size(16)));

// A 4x4 block of 32-bit pixels: a, b, c, d are four rows, returned as four columns.
inline void transpose4(Vec4& a, Vec4& b, Vec4& c, Vec4& d)
{
    const Vec4 ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Vec4 ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Vec4 cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Vec4 cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
}

// Rows as a base address and a distance. The turn works on these rather than on the bitmaps:
// its byte stores could alias a bitmap's own fields, which would make the compiler reload
// them after every store.
template <class Byte>
struct Rows {
    Byte* base;
    std::ptrdiff_t stride;
    Byte* row(int y) const { return base + std::ptrdiff_t(y) * stride; }
};

// Where the turn puts things: source column x becomes target row targetRow(x), and source
// row y lands at target column targetColumn(y).
template <bool Clockwise>
struct QuarterTurn {
    Rows<const std::uint8_t> src;
    Rows<std::uint8_t> dst;
    int width;   // of the source
    int height;  // of the source

    int targetRow(int x) const { return Clockwise ? x : width - 1 - x; }
    int targetColumn(int y) const { return Clockwise ? height - 1 - y : y; }

    // The 4x4 block of 32-bit pixels with top-left source pixel (x, y). The four source rows
    // are loaded in the order in which they appear along a target row, so one transpose
    // gives the four target rows.
    void block4(int x, int y) const
    {
        const std::ptrdiff_t srcStep = Clockwise ? -src.stride : src.stride;
        const std::uint8_t* s = src.row(Clockwise ? y + 3 : y) + std::ptrdiff_t(x) * 4;
        Vec4 r0 = load<Vec4>(s);
        Vec4 r1 = load<Vec4>(s + srcStep);
        Vec4 r2 = load<Vec4>(s + 2 * srcStep);
        Vec4 r3 = load<Vec4>(s + 3 * srcStep);
        transpose4(r0, r1, r2, r3);
        const std::ptrdiff_t dstStep = Clockwise ? dst.stride : -dst.stride;
        std::uint8_t* d = dst.row(targetRow(x)) + std::ptrdiff_t(Clockwise ? targetColumn(y + 3) : y) * 4;
        store(d, r0);
        store(d + dstStep, r1);
        store(d + 2 * dstStep, r2);
        store(d + 3 * dstStep, r3);
    }

    template <class P>
    void pixels(int x0, int x1, int y0, int y1) const
    {
        constexpr std::ptrdiff_t c = sizeof(P);
        for (int x = x0; x < x1; ++x) {
            std::uint8_t* target = dst.row(targetRow(x));
            const std::uint8_t* s = src.row(y0) + std::ptrdiff_t(x) * c;
            for (int y = y0; y < y1; ++y, s += src.stride) store(target + std::ptrdiff_t(targetColumn(y)) * c, load<P>(s));
        }
    }

    template <class P>
    void tile(int x0, int x1, int y0, int y1) const
    {
        if constexpr (sizeof(P) == 4) {
            // Whole 4x4 blocks go through vector registers; the ragged right and bottom edges
            // of the tile go pixel by pixel.
            const int xBlocks = x0 + (x1 - x0) / 4 * 4;
            const int yBlocks = y0 + (y1 - y0) / 4 * 4;
            for (int x = x0; x < xBlocks; x += 4)
                for (int y = y0; y < yBlocks; y += 4) block4(x, y);
            pixels<P>(xBlocks, x1, y0, y1);
            pixels<P>(x0, xBlocks, yBlocks, y1);
        } else {
            pixels<P>(x0, x1, y0, y1);
        }
    }

    template <class P>
    void run() const
    {
        for (int x0 = 0; x0 < width; x0 += TileSize) {
            const int x1 = std::min(width, x0 + TileSize);
            for (int y0 = 0; y0 < height; y0 += TileSize) tile<P>(x0, x1, y0, std::min(height, y0 + TileSize));
        }
    }
};

template <class P>
void turnQuarter(const Bitmap& src, Bitmap& dst, bool clockwise)
{
    const Rows<const std::uint8_t> from{src.row(0), std::ptrdiff_t(src.stride())};
    const Rows<std::uint8_t> to{dst.row(0), std::ptrdiff_t(dst.stride())};
    if (clockwise) QuarterTurn<true>{from, to, src.width(), src.height()}.template run<P>();
    else QuarterTurn<false>{from, to, src.width(), src.height()}.template run<P>();
}

// Reverses the order of the pixels of a row in place.
template <class P>
void reverseRow(std::uint8_t* row, int width)
{
    constexpr std::size_t c = sizeof(P);
    for (int i = 0, j = width - 1; i < j; ++i, --j) {
        const P left = load<P>(row + std::size_t(i) * c);
        store(row + std::size_t(i) * c, load<P>(row + std::size_t(j) * c));
        store(row + std::size_t(j) * c, left);
    }
}

// Exchanges row a with row b read backwards: what a half turn does to a pair of rows.
template <class P>
void swapRowsReversed(std::uint8_t* a, std::uint8_t* b, int width)
{
    constexpr std::size_t c = sizeof(P);
    for (int i = 0, j = width - 1; i < width; ++i, --j) {
        const P fromA = load<P>(a + std::size_t(i) * c);
        store(a + std::size_t(i) * c, load<P>(b + std::size_t(j) * c));
        store(b + std::size_t(j) * c, fromA);
    }
}

void flipRows(Bitmap& bitmap)
{
    const std::size_t bytes = std::size_t(bitmap.width()) * std::size_t(bitmap.bitsPerPixel() / 8);
    for (int top = 0, bottom = bitmap.height() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bitmap.row(top), bitmap.row(top) + bytes, bitmap.row(bottom));
}

template <class P>
void mirrorRows(Bitmap& bitmap)
{
    for (int y = 0; y < bitmap.height(); ++y) reverseRow<P>(bitmap.row(y), bitmap.width());
}

template <class P>
void halfTurn(Bitmap& bitmap)
{
    int top = 0, bottom = bitmap.height() - 1;
    for (; top < bottom; ++top, --bottom) swapRowsReversed<P>(bitmap.row(top), bitmap.row(bottom), bitmap.width());
    if (top == bottom) reverseRow<P>(bitmap.row(top), bitmap.width());
}

// Calls f with a pixel unit of the bitmap's size.
template <class F>
void withPixelType(int bitsPerPixel, F&& f)
{
    switch (bitsPerPixel) {
    case 8: f(Bytes<1>{}); break;
    case 16: f(std::uint16_t{}); break;
    case 24: f(Bytes<3>{}); break;
    default: f(std::uint32_t{}); break;
    }
}

bool isQuarterTurn(RotateMode mode) { return mode == RotateMode::RotateCw90 || mode == RotateMode::RotateCcw90; }

}  // namespace

void turnQuarterInto(const Bitmap& src, Bitmap& dst, bool clockwise)
{
    if (dst.width() != src.height() || dst.height() != src.width() || dst.bitsPerPixel() != src.bitsPerPixel() ||
        src.bitsPerPixel() % 8 != 0)
        throw std::invalid_argument("turnQuarterInto: target does not fit the turned source");
    withPixelType(src.bitsPerPixel(), [&](auto unit) { turnQuarter<decltype(unit)>(src, dst, clockwise); });
}

std::size_t rotateScratchBytes(const Bitmap& bitmap, RotateMode mode)
{
    if (!isQuarterTurn(mode)) return 0;
    return Bitmap::lineBytes(bitmap.height(), bitmap.format()) * std::size_t(std::max(bitmap.width(), 0));
}

void RotateBitmap(Bitmap& bitmap, RotateMode mode)
{
    if (bitmap.bitsPerPixel() % 8 != 0) throw CommandError("Unsupported pixel format!");

    if (isQuarterTurn(mode)) {
        Bitmap turned(0, 0, bitmap.format());
        turned.setPalette(bitmap.palette());
        turned.resize(bitmap.height(), bitmap.width());
        turnQuarterInto(bitmap, turned, mode == RotateMode::RotateCw90);
        bitmap = std::move(turned);
        return;
    }
    withPixelType(bitmap.bitsPerPixel(), [&](auto unit) {
        using P = decltype(unit);
        switch (mode) {
        case RotateMode::Rotate180: halfTurn<P>(bitmap); break;
        case RotateMode::FlipVertical: flipRows(bitmap); break;
        case RotateMode::MirrorHorizontal: mirrorRows<P>(bitmap); break;
        default: break;
        }
    });
}

}  // namespace qm
