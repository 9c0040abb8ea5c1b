#include "image/PngUnfilter.h"

#include "image/PngFilterTypes.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

namespace {

// Byte by byte, from byte i on: any pixel size.
void unfilterFrom(std::size_t i, std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior,
                  std::size_t length, std::size_t bpp)
{
    for (; i < length; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prior[i];
        const int c = i >= bpp ? prior[i - bpp] : 0;
        switch (filter) {
        case PngFilterSub: row[i] = std::uint8_t(row[i] + a); break;
        case PngFilterUp: row[i] = std::uint8_t(row[i] + b); break;
        case PngFilterAverage: row[i] = std::uint8_t(row[i] + ((a + b) >> 1)); break;
        default: row[i] = std::uint8_t(row[i] + pngPaeth(a, b, c)); break;
        }
    }
}

#if defined(__SSE2__)
// The filters that depend on the pixel to the left run one pixel of 3 or 4 bytes at a time in
// one vector register; the byte after a 3-byte pixel is neither read into the result nor written.
// A 3-byte pixel is put together in a general register: going through memory in pieces would
// stall every pixel on store forwarding.
template <int Bytes>
inline __m128i loadPixel(const std::uint8_t* p)
{
    std::uint32_t v;
    if constexpr (Bytes == 4) {
        std::memcpy(&v, p, 4);
    } else {
        std::uint16_t low;
        std::memcpy(&low, p, 2);
        v = low | std::uint32_t(p[2]) << 16;
    }
    return _mm_cvtsi32_si128(int(v));
}

template <int Bytes>
inline void storePixel(std::uint8_t* p, __m128i pixel)
{
    const std::uint32_t v = std::uint32_t(_mm_cvtsi128_si32(pixel));
    if constexpr (Bytes == 4) {
        std::memcpy(p, &v, 4);
    } else {
        const std::uint16_t low = std::uint16_t(v);
        std::memcpy(p, &low, 2);
        p[2] = std::uint8_t(v >> 16);
    }
}

// One pixel of a Paeth row, in 16-bit lanes: a on the left, b above, c above on the left (all
// unfiltered). Writes the pixel and gives it back in 16-bit lanes.
template <int Bytes>
inline __m128i paethPixel(std::uint8_t* at, __m128i a, __m128i b, __m128i c)
{
    const __m128i predictor = pngPaeth16(a, b, c);
    const __m128i pixel = _mm_add_epi8(loadPixel<Bytes>(at), _mm_packus_epi16(predictor, predictor));
    storePixel<Bytes>(at, pixel);
    return _mm_unpacklo_epi8(pixel, _mm_setzero_si128());
}

template <int Bytes>
void unfilterPixels(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t length)
{
    const std::size_t pixels = length / Bytes;
    const __m128i zero = _mm_setzero_si128();
    if (filter == PngFilterSub) {
        __m128i a = zero;
        for (std::size_t i = 0; i < pixels; ++i, row += Bytes) {
            a = _mm_add_epi8(loadPixel<Bytes>(row), a);
            storePixel<Bytes>(row, a);
        }
    } else if (filter == PngFilterAverage) {
        const __m128i one = _mm_set1_epi8(1);
        __m128i a = zero;
        for (std::size_t i = 0; i < pixels; ++i, row += Bytes, prior += Bytes) {
            const __m128i b = loadPixel<Bytes>(prior);
            // The rounded-up average less the bit it rounded up: (a + b) / 2 rounded down.
            const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
            a = _mm_add_epi8(loadPixel<Bytes>(row), mean);
            storePixel<Bytes>(row, a);
        }
    } else {
        __m128i a = zero, c = zero;
        for (std::size_t i = 0; i < pixels; ++i, row += Bytes, prior += Bytes) {
            const __m128i b = _mm_unpacklo_epi8(loadPixel<Bytes>(prior), zero);
            a = paethPixel<Bytes>(row, a, b, c);
            c = b;
        }
    }
}

// Two Paeth rows at once, the second below the first: each pixel of the second row needs only
// the pixel above it just made, so its steps overlap those of the first row's next pixel.
template <int Bytes>
void unfilterPaethPair(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* prior, std::size_t pixels)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i a0 = zero, c0 = zero, a1 = zero, c1 = zero;
    for (std::size_t i = 0; i < pixels; ++i, first += Bytes, second += Bytes, prior += Bytes) {
        const __m128i b0 = _mm_unpacklo_epi8(loadPixel<Bytes>(prior), zero);
        a0 = paethPixel<Bytes>(first, a0, b0, c0);
        c0 = b0;
        a1 = paethPixel<Bytes>(second, a1, a0, c1);
        c1 = a0;
    }
}

void unfilterUp(std::uint8_t* row, const std::uint8_t* prior, std::size_t length)
{
    std::size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i v = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
    }
    unfilterFrom(i, PngFilterUp, row, prior, length, 1);
}

bool unfilterFast(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t length, int bpp)
{
    if (filter == PngFilterUp) {
        unfilterUp(row, prior, length);
        return true;
    }
    if (bpp == 3) unfilterPixels<3>(filter, row, prior, length);
    else if (bpp == 4) unfilterPixels<4>(filter, row, prior, length);
    else return false;
    // Bytes after the last whole pixel, where the length is not a multiple of the pixel size.
    const std::size_t done = length / std::size_t(bpp) * std::size_t(bpp);
    unfilterFrom(done, filter, row, prior, length, std::size_t(bpp));
    return true;
}

bool unfilterPairFast(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* prior, std::size_t length, int bpp)
{
    if (bpp == 3) unfilterPaethPair<3>(first, second, prior, length / 3);
    else if (bpp == 4) unfilterPaethPair<4>(first, second, prior, length / 4);
    else return false;
    return true;
}
#else
bool unfilterFast(std::uint8_t, std::uint8_t*, const std::uint8_t*, std::size_t, int) { return false; }
bool unfilterPairFast(std::uint8_t*, std::uint8_t*, const std::uint8_t*, std::size_t, int) { return false; }
#endif

}  // namespace

bool unfilterPngRow(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
                    int bytesPerPixel)
{
    if (filter > PngFilterPaeth) return false;
    if (filter == PngFilterNone || unfilterFast(filter, row, prior, length, bytesPerPixel)) return true;
    unfilterFrom(0, filter, row, prior, length, std::size_t(bytesPerPixel));
    return true;
}


bool unfilterPngPaethPair(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* prior, std::size_t length,
                          int bytesPerPixel)
{
    if (length % std::size_t(bytesPerPixel) != 0 || !unfilterPairFast(first, second, prior, length, bytesPerPixel)) {
        unfilterFrom(0, PngFilterPaeth, first, prior, length, std::size_t(bytesPerPixel));
        unfilterFrom(0, PngFilterPaeth, second, first, length, std::size_t(bytesPerPixel));
    }
    return true;
}

}  // namespace qm
