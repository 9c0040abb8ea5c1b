#include "image/PngRowFilters.h"

#include "image/PngFilterTypes.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <utility>

namespace qm {

namespace {

// How many bytes of a filtered palette row deflate will likely have to spell out: a byte
// costs nothing when it continues a run or repeats the byte at the same place in the row
// written before (deflate finds both as matches); every other byte starts a new token.
// Measured on screen pictures this ranks None and Up as real compression does, where the
// usual sum-of-differences rule takes Up for almost every palette row and loses.
std::size_t tokenEstimate(const std::uint8_t* filtered, const std::uint8_t* written, std::size_t n)
{
    std::size_t tokens = n ? 1 : 0;
    for (std::size_t x = 1; x < n; ++x) tokens += filtered[x] != filtered[x - 1] && filtered[x] != written[x];
    return tokens;
}

// A filtered byte taken as a signed value, by its size: the sum of these over a row is small
// when the filter leaves small differences, and such rows compress best when most bytes
// differ from their neighbours.
inline std::uint32_t signedSize(std::uint8_t v) { return v < 128 ? v : 256u - v; }

#if defined(__SSE2__)
inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// signedSize of each byte: the byte or its negation, whichever is smaller unsigned.
inline __m128i signedSizes(__m128i v) { return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v)); }

// The four filtered rows and the signed sums of all five for the bytes from start on, 16 at
// a time; returns where the bytes it left (fewer than 16) begin.
std::size_t filterSixteens(const std::uint8_t* row, const std::uint8_t* above, std::size_t bpp, std::size_t start,
                           std::size_t n, std::uint8_t* const out[4], std::size_t sums[5])
{
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    __m128i total[5] = {zero, zero, zero, zero, zero};
    std::size_t x = start;
    for (; x + 16 <= n; x += 16) {
        const __m128i v = load16(row + x), a = load16(row + x - bpp), b = load16(above + x), c = load16(above + x - bpp);
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        const __m128i predictor = _mm_packus_epi16(
            pngPaeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
            pngPaeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
        const __m128i filtered[5] = {v, _mm_sub_epi8(v, a), _mm_sub_epi8(v, b), _mm_sub_epi8(v, mean),
                                     _mm_sub_epi8(v, predictor)};
        for (int f = 0; f < 5; ++f) {
            if (f > 0) store16(out[f - 1] + x, filtered[f]);
            total[f] = _mm_add_epi64(total[f], _mm_sad_epu8(signedSizes(filtered[f]), zero));
        }
    }
    for (int f = 0; f < 5; ++f)
        sums[f] += std::size_t(_mm_cvtsi128_si64(total[f])) + std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total[f], total[f])));
    return x;
}
#endif

}  // namespace

PngRowFilterer::PngRowFilterer(std::size_t rowBytes, int bytesPerPixel, PngRowFilter mode)
    : rowBytes_(rowBytes), bpp_(bytesPerPixel), mode_(mode), written_(rowBytes)
{
    for (auto& c : candidate_) c.resize(rowBytes);
}

void PngRowFilterer::restart() { first_ = true; }

void PngRowFilterer::filterRow(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out)
{
    const std::size_t n = rowBytes_, bpp = std::size_t(bpp_);
    std::uint8_t type = PngFilterNone;
    const std::uint8_t* chosen = row;
    if (above && mode_ == PngRowFilter::Up) {
        for (std::size_t x = 0; x < n; ++x) candidate_[1][x] = std::uint8_t(row[x] - above[x]);
        type = PngFilterUp;
        chosen = candidate_[1].data();
    } else if (above && mode_ == PngRowFilter::PerRow && bpp_ > 1) {
        std::uint8_t* sub = candidate_[0].data();
        std::uint8_t* up = candidate_[1].data();
        std::uint8_t* average = candidate_[2].data();
        std::uint8_t* pa = candidate_[3].data();
        // One pass makes all four filtered rows and their signed sums; the row's first pixel
        // has nothing to its left.
        std::size_t sums[5] = {};
        for (std::size_t x = 0; x < bpp && x < n; ++x) {
            sub[x] = row[x];
            up[x] = pa[x] = std::uint8_t(row[x] - above[x]);
            average[x] = std::uint8_t(row[x] - (above[x] >> 1));
            sums[0] += signedSize(row[x]);
            sums[1] += signedSize(sub[x]);
            sums[2] += signedSize(up[x]);
            sums[3] += signedSize(average[x]);
            sums[4] += signedSize(pa[x]);
        }
        std::size_t rest = bpp;
#if defined(__SSE2__)
        std::uint8_t* const out4[4] = {sub, up, average, pa};
        rest = filterSixteens(row, above, bpp, std::min(rest, n), n, out4, sums);
#endif
        // Pieces short enough for 32-bit sums.
        for (std::size_t start = rest; start < n; start += 1 << 16) {
            const std::size_t end = std::min(n, start + (1 << 16));
            std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
            for (std::size_t x = start; x < end; ++x) {
                const int a = row[x - bpp], b = above[x], c = above[x - bpp], v = row[x];
                sub[x] = std::uint8_t(v - a);
                up[x] = std::uint8_t(v - b);
                average[x] = std::uint8_t(v - ((a + b) >> 1));
                pa[x] = std::uint8_t(v - pngPaeth(a, b, c));
                s0 += signedSize(std::uint8_t(v));
                s1 += signedSize(sub[x]);
                s2 += signedSize(up[x]);
                s3 += signedSize(average[x]);
                s4 += signedSize(pa[x]);
            }
            sums[0] += s0, sums[1] += s1, sums[2] += s2, sums[3] += s3, sums[4] += s4;
        }
        // The least sum wins; on a tie the filter listed first.
        const std::uint8_t* const filtered[5] = {row, sub, up, average, pa};
        int best = 0;
        for (int f = 1; f < 5; ++f)
            if (sums[f] < sums[best]) best = f;
        type = std::uint8_t(best);
        chosen = filtered[best];
    } else if (above && mode_ == PngRowFilter::PerRow) {
        // A band's first row is weighed against the row above as it stands.
        const std::uint8_t* before = first_ ? above : written_.data();
        std::uint8_t* up = candidate_[1].data();
        for (std::size_t x = 0; x < n; ++x) up[x] = std::uint8_t(row[x] - above[x]);
        if (tokenEstimate(up, before, n) < tokenEstimate(row, before, n)) {
            type = PngFilterUp;
            chosen = up;
        }
    }
    out[0] = type;
    std::memcpy(out + 1, chosen, n);
    if (mode_ == PngRowFilter::PerRow) std::memcpy(written_.data(), chosen, n);
    first_ = false;
}

}  // namespace qm
