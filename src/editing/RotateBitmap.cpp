#include "editing/RotateBitmap.h"

#include "core/CommandError.h"
#include "image/CpuFeatures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// 16 bytes of pixels of one size.
template <class E>
struct VecOf;
template <>
struct VecOf<std::uint32_t> {
    using type = std::uint32_t __attribute__((vector_size(16)));
};
template <>
struct VecOf<std::uint16_t> {
    using type = std::uint16_t __attribute__((vector_size(16)));
};
template <>
struct VecOf<std::uint8_t> {
    using type = std::uint8_t __attribute__((vector_size(16)));
};
template <class E>
using Vec = typename VecOf<E>::type;

// The two halves of a and b with their elements interleaved: a0 b0 a1 b1 ... and the same
// for the upper halves.
inline Vec<std::uint32_t> low(Vec<std::uint32_t> a, Vec<std::uint32_t> b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
inline Vec<std::uint32_t> high(Vec<std::uint32_t> a, Vec<std::uint32_t> b) { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }
inline Vec<std::uint16_t> low(Vec<std::uint16_t> a, Vec<std::uint16_t> b)
{
    return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
}
inline Vec<std::uint16_t> high(Vec<std::uint16_t> a, Vec<std::uint16_t> b)
{
    return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
}
inline Vec<std::uint8_t> low(Vec<std::uint8_t> a, Vec<std::uint8_t> b)
{
    return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline Vec<std::uint8_t> high(Vec<std::uint8_t> a, Vec<std::uint8_t> b)
{
    return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}

// A square block of N x N pixels, N = 16 / sizeof(E): r holds its N rows and gets its N
// columns. Interleaving row i with row i + N/2, log2(N) times over, is the transpose.
template <class E, std::size_t N = 16 / sizeof(E)>
inline void transposeBlock(Vec<E> (&r)[N])
{
#pragma GCC unroll 4
    for (std::size_t half = N / 2, pass = 1; pass < N; pass *= 2) {
        Vec<E> t[N];
#pragma GCC unroll 8
        for (std::size_t i = 0; i < half; ++i) {
            t[2 * i] = low(r[i], r[i + half]);
            t[2 * i + 1] = high(r[i], r[i + half]);
        }
#pragma GCC unroll 16
        for (std::size_t i = 0; i < N; ++i) r[i] = t[i];
    }
}

// Stores 16 bytes of the turned picture. The turn writes far more than the cache holds and
// never reads it back: a store that goes straight to memory spares the read of each line
// before it is written, a third of the traffic. The processor gathers the 16-byte pieces of a
// line before it writes it, for a few lines at a time: enough for the 4 and 8 target rows of
// a block of 4- and 2-byte pixels, not for the 16 rows of a block of bytes (those took twice as
// long that way), so blocks of bytes are stored through the cache. turnQuarter fences the
// stores once the whole picture is done.
#if defined(__x86_64__) || defined(__i386__)
template <class E>
inline void storeTurned(std::uint8_t* d, Vec<E> v)
{
    if (sizeof(E) > 1 && (reinterpret_cast<std::uintptr_t>(d) & 15) == 0)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d), __m128i(v));
    else
        store(d, v);
}
inline void storesDone() { _mm_sfence(); }
#else
template <class E>
inline void storeTurned(std::uint8_t* d, Vec<E> v)
{
    store(d, v);
}
inline void storesDone() {}
#endif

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

    // The N x N block of pixels with top-left source pixel (x, y). The N source rows are
    // loaded in the order in which they appear along a target row, so one transpose gives the
    // N target rows.
    template <class E, int N = 16 / sizeof(E)>
    void block(int x, int y) const
    {
        const std::ptrdiff_t srcStep = Clockwise ? -src.stride : src.stride;
        const std::uint8_t* s = src.row(Clockwise ? y + N - 1 : y) + std::ptrdiff_t(x) * std::ptrdiff_t(sizeof(E));
        Vec<E> r[N];
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i) r[i] = load<Vec<E>>(s + i * srcStep);
        transposeBlock<E>(r);
        const std::ptrdiff_t dstStep = Clockwise ? dst.stride : -dst.stride;
        std::uint8_t* d = dst.row(targetRow(x)) + std::ptrdiff_t(Clockwise ? targetColumn(y + N - 1) : y) * std::ptrdiff_t(sizeof(E));
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i) storeTurned<E>(d + i * dstStep, r[i]);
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
        if constexpr (sizeof(P) == 4 || sizeof(P) == 2 || sizeof(P) == 1) {
            // Whole blocks go through vector registers; the ragged right and bottom edges of
            // the tile go pixel by pixel.
            using E = std::conditional_t<sizeof(P) == 4, std::uint32_t,
                                         std::conditional_t<sizeof(P) == 2, std::uint16_t, std::uint8_t>>;
            constexpr int N = 16 / sizeof(E);
            const int xBlocks = x0 + (x1 - x0) / N * N;
            const int yBlocks = y0 + (y1 - y0) / N * N;
            for (int x = x0; x < xBlocks; x += N)
                for (int y = y0; y < yBlocks; y += N) block<E>(x, y);
            pixels<P>(xBlocks, x1, y0, y1);
            pixels<P>(x0, xBlocks, yBlocks, y1);
        } else if (sizeof(P) == 3 && cpuHasByteShuffle()) {
            // Blocks of 4x4; a block's rows are read 16 bytes at a time, so the blocks stop
            // where that would read past the row.
            const int xEnd = std::min(x1, width - 2);
            const int xBlocks = xEnd > x0 ? x0 + (xEnd - x0) / 4 * 4 : x0;
            const int yBlocks = y0 + (y1 - y0) / 4 * 4;
            blocks24(*this, x0, xBlocks, y0, yBlocks);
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

// 4x4 blocks of 3-byte pixels over [x0, x1) x [y0, y1), which the caller keeps at least two
// pixels from the right end of the source rows. Each source row's four pixels are spread into
// the lanes of 32-bit pixels by a byte shuffle, turned like those and packed back: one
// instruction each way with SSSE3 (cpuHasByteShuffle).
#if defined(__x86_64__)
template <bool Clockwise>
__attribute__((target("ssse3"))) void blocks24(const QuarterTurn<Clockwise>& t, int x0, int x1, int y0, int y1)
{
    const std::ptrdiff_t srcStep = Clockwise ? -t.src.stride : t.src.stride;
    const std::ptrdiff_t dstStep = Clockwise ? t.dst.stride : -t.dst.stride;
    for (int x = x0; x < x1; x += 4) {
        std::uint8_t* target = t.dst.row(t.targetRow(x));
        for (int y = y0; y < y1; y += 4) {
            const std::uint8_t* s = t.src.row(Clockwise ? y + 3 : y) + std::ptrdiff_t(x) * 3;
            Vec<std::uint32_t> r[4];
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                const Vec<std::uint8_t> bytes = load<Vec<std::uint8_t>>(s + i * srcStep);
                r[i] = Vec<std::uint32_t>(__builtin_shufflevector(bytes, bytes, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12));
            }
            transposeBlock<std::uint32_t>(r);
            std::uint8_t* d = target + std::ptrdiff_t(Clockwise ? t.targetColumn(y + 3) : y) * 3;
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                const Vec<std::uint8_t> lanes = Vec<std::uint8_t>(r[i]);
                const Vec<std::uint8_t> packed =
                    __builtin_shufflevector(lanes, lanes, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
                // Past the cache, as for the other blocks: 8 bytes and 4.
                const __m128i v = __m128i(packed);
                _mm_stream_si64(reinterpret_cast<long long*>(d + i * dstStep), _mm_cvtsi128_si64(v));
                _mm_stream_si32(reinterpret_cast<int*>(d + i * dstStep + 8), _mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
            }
        }
    }
}
#else
template <bool Clockwise>
void blocks24(const QuarterTurn<Clockwise>& t, int x0, int x1, int y0, int y1)
{
    t.template pixels<Bytes<3>>(x0, x1, y0, y1);
}
#endif

template <class P>
void turnQuarter(const Bitmap& src, Bitmap& dst, bool clockwise)
{
    const Rows<const std::uint8_t> from{src.row(0), std::ptrdiff_t(src.stride())};
    const Rows<std::uint8_t> to{dst.row(0), std::ptrdiff_t(dst.stride())};
    if (clockwise) QuarterTurn<true>{from, to, src.width(), src.height()}.template run<P>();
    else QuarterTurn<false>{from, to, src.width(), src.height()}.template run<P>();
    storesDone();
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

Bitmap quarterTurned(const Bitmap& bitmap, bool clockwise)
{
    if (bitmap.bitsPerPixel() % 8 != 0) throw CommandError("Unsupported pixel format!");
    Bitmap turned(0, 0, bitmap.format());
    turned.setPalette(bitmap.palette());
    turned.resize(bitmap.height(), bitmap.width());
    turnQuarterInto(bitmap, turned, clockwise);
    return turned;
}

void RotateBitmap(Bitmap& bitmap, RotateMode mode)
{
    if (bitmap.bitsPerPixel() % 8 != 0) throw CommandError("Unsupported pixel format!");

    if (isQuarterTurn(mode)) {
        bitmap = quarterTurned(bitmap, mode == RotateMode::RotateCw90);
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
