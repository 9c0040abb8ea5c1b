#include "stitch/RowCompare.h"

// Vector counters for x86-64 processors. Each one compares whole vectors of pixels, turns the
// equal lanes into a bit mask or a lane count, and takes the last few pixels of a row either
// through the portable counter or through one last vector loaded with a mask.

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>

namespace qm {

namespace {

// Bits 0, 3, 6, ... 45: the first bit of each 3-byte pixel in a 48-byte mask.
constexpr std::uint64_t FirstOfThree = 0x249249249249ull;

// Equal 3-byte pixels in a 48-bit mask of equal bytes.
inline unsigned equalTriples(std::uint64_t eqBytes)
{
    return unsigned(__builtin_popcountll(eqBytes & (eqBytes >> 1) & (eqBytes >> 2) & FirstOfThree));
}

// ---- 16-byte vectors (every x86-64 processor has them) ----

__attribute__((target("sse2"))) std::size_t differ32Sse2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                                                         std::uint32_t ignoredBits)
{
    const __m128i ignore = _mm_set1_epi32(int(ignoredBits));
    __m128i equal0 = _mm_setzero_si128(), equal1 = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const auto* pa = reinterpret_cast<const __m128i*>(a + 4 * i);
        const auto* pb = reinterpret_cast<const __m128i*>(b + 4 * i);
        const __m128i a0 = _mm_or_si128(_mm_loadu_si128(pa), ignore), b0 = _mm_or_si128(_mm_loadu_si128(pb), ignore);
        const __m128i a1 = _mm_or_si128(_mm_loadu_si128(pa + 1), ignore), b1 = _mm_or_si128(_mm_loadu_si128(pb + 1), ignore);
        // An equal lane is all ones, that is -1: subtracting it counts it.
        equal0 = _mm_sub_epi32(equal0, _mm_cmpeq_epi32(a0, b0));
        equal1 = _mm_sub_epi32(equal1, _mm_cmpeq_epi32(a1, b1));
    }
    alignas(16) std::uint32_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), equal0);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4), equal1);
    std::size_t equal = 0;
    for (std::uint32_t lane : lanes) equal += lane;
    return (i - equal) + portableRowCompare().differ32(a + 4 * i, b + 4 * i, n - i, ignoredBits);
}

__attribute__((target("sse2"))) std::size_t differ24Sse2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::size_t equal = 0, i = 0;
    for (; i + 16 <= n; i += 16) {
        const auto* pa = reinterpret_cast<const __m128i*>(a + 3 * i);
        const auto* pb = reinterpret_cast<const __m128i*>(b + 3 * i);
        std::uint64_t mask = 0;
        for (int k = 0; k < 3; ++k) {
            const unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(pa + k), _mm_loadu_si128(pb + k))));
            mask |= std::uint64_t(m) << (16 * k);
        }
        equal += equalTriples(mask);
    }
    return (i - equal) + portableRowCompare().differ24(a + 3 * i, b + 3 * i, n - i);
}

__attribute__((target("sse2"))) std::size_t differ16Sse2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                                                         std::uint16_t ignoredBits)
{
    const __m128i ignore = _mm_set1_epi16(short(ignoredBits));
    std::size_t equalBytes = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i va = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i)), ignore);
        const __m128i vb = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * i)), ignore);
        equalBytes += unsigned(__builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(va, vb)))));
    }
    return (i - equalBytes / 2) + portableRowCompare().differ16(a + 2 * i, b + 2 * i, n - i, ignoredBits);
}

__attribute__((target("sse2"))) std::size_t differ8Sse2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::size_t equal = 0, i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        equal += unsigned(__builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(va, vb)))));
    }
    return (i - equal) + portableRowCompare().differ8(a + i, b + i, n - i);
}

// ---- 32-byte vectors ----

#define QM_AVX2 __attribute__((target("avx2,popcnt")))

// A mask of the first k of eight 32-bit lanes (k below 8).
QM_AVX2 inline __m256i firstLanes(std::size_t k)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(int(k)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The sum of eight 32-bit lane counts.
QM_AVX2 inline std::size_t laneSum(__m256i counts)
{
    const __m256i wide = _mm256_add_epi64(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(counts)),
                                          _mm256_cvtepu32_epi64(_mm256_extracti128_si256(counts, 1)));
    const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    return std::size_t(_mm_cvtsi128_si64(pair)) + std::size_t(_mm_extract_epi64(pair, 1));
}

QM_AVX2 std::size_t differ32Avx2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint32_t ignoredBits)
{
    const __m256i ignore = _mm256_set1_epi32(int(ignoredBits));
    const __m256i zero = _mm256_setzero_si256();
    __m256i equal0 = _mm256_setzero_si256(), equal1 = _mm256_setzero_si256();
    std::size_t i = 0;
    std::size_t counted = 0;  // pixels whose lanes are counted
    // The first few pixels, up to where b's pixels start on a 32-byte boundary, go through one
    // masked vector: from there on every load of b stays inside one cache line, which halves
    // the loads that straddle two lines when the rows sit in the caches.
    if (const std::size_t head = std::min(n, ((32 - (reinterpret_cast<std::uintptr_t>(b) & 31)) & 31) / 4); head > 0) {
        const __m256i lanes = firstLanes(head);
        const __m256i a0 = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(a), lanes), ignore);
        const __m256i b0 = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(b), lanes), ignore);
        equal0 = _mm256_sub_epi32(equal0, _mm256_cmpeq_epi32(a0, b0));
        i = head;
        counted = 8;  // the lanes past head read as zero on both sides and count as equal
    }
    // Two pixels are equal when their bits differ only where the ignored bits are:
    // (a ^ b) & ~ignore is zero. A run of 32 pixels without any such difference, the common
    // case where a placement fits, is passed over after one test, as memcmp would; only runs
    // with differences have their lanes counted.
    for (; i + 32 <= n; i += 32) {
        const auto* pa = reinterpret_cast<const __m256i*>(a + 4 * i);
        const auto* pb = reinterpret_cast<const __m256i*>(b + 4 * i);
        const __m256i x0 = _mm256_xor_si256(_mm256_loadu_si256(pa), _mm256_loadu_si256(pb));
        const __m256i x1 = _mm256_xor_si256(_mm256_loadu_si256(pa + 1), _mm256_loadu_si256(pb + 1));
        const __m256i x2 = _mm256_xor_si256(_mm256_loadu_si256(pa + 2), _mm256_loadu_si256(pb + 2));
        const __m256i x3 = _mm256_xor_si256(_mm256_loadu_si256(pa + 3), _mm256_loadu_si256(pb + 3));
        if (_mm256_testc_si256(ignore, _mm256_or_si256(_mm256_or_si256(x0, x1), _mm256_or_si256(x2, x3)))) continue;
        counted += 32;
        equal0 = _mm256_sub_epi32(equal0, _mm256_cmpeq_epi32(_mm256_andnot_si256(ignore, x0), zero));
        equal1 = _mm256_sub_epi32(equal1, _mm256_cmpeq_epi32(_mm256_andnot_si256(ignore, x1), zero));
        equal0 = _mm256_sub_epi32(equal0, _mm256_cmpeq_epi32(_mm256_andnot_si256(ignore, x2), zero));
        equal1 = _mm256_sub_epi32(equal1, _mm256_cmpeq_epi32(_mm256_andnot_si256(ignore, x3), zero));
    }
    for (; i < n; i += 8, counted += 8) {
        // The last vector of a row loads only the pixels left; the lanes past them read as
        // zero on both sides, so they count as equal and offset their share of `counted`.
        const __m256i lanes = i + 8 <= n ? _mm256_set1_epi32(-1) : firstLanes(n - i);
        const __m256i a0 = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(a + 4 * i), lanes), ignore);
        const __m256i b0 = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(b + 4 * i), lanes), ignore);
        equal0 = _mm256_sub_epi32(equal0, _mm256_cmpeq_epi32(a0, b0));
    }
    return counted - laneSum(_mm256_add_epi32(equal0, equal1));
}

QM_AVX2 std::size_t differ24Avx2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::size_t equal = 0, i = 0;
    for (; i + 32 <= n; i += 32) {
        const auto* pa = reinterpret_cast<const __m256i*>(a + 3 * i);
        const auto* pb = reinterpret_cast<const __m256i*>(b + 3 * i);
        const std::uint64_t m0 = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(pa), _mm256_loadu_si256(pb))));
        const std::uint64_t m1 = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(pa + 1), _mm256_loadu_si256(pb + 1))));
        const std::uint64_t m2 = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(pa + 2), _mm256_loadu_si256(pb + 2))));
        // 96 mask bits for 32 pixels, taken as two runs of 16 whole pixels.
        const std::uint64_t low = m0 | (m1 << 32);
        equal += equalTriples(low & 0xFFFFFFFFFFFFull) + equalTriples((low >> 48) | (m2 << 16));
    }
    return (i - equal) + portableRowCompare().differ24(a + 3 * i, b + 3 * i, n - i);
}

QM_AVX2 std::size_t differ16Avx2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint16_t ignoredBits)
{
    const __m256i ignore = _mm256_set1_epi16(short(ignoredBits));
    std::size_t equalBytes = 0, i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i va = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 2 * i)), ignore);
        const __m256i vb = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2 * i)), ignore);
        equalBytes += unsigned(__builtin_popcount(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi16(va, vb)))));
    }
    return (i - equalBytes / 2) + portableRowCompare().differ16(a + 2 * i, b + 2 * i, n - i, ignoredBits);
}

QM_AVX2 std::size_t differ8Avx2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::size_t equal = 0, i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        equal += unsigned(__builtin_popcount(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(va, vb)))));
    }
    return (i - equal) + portableRowCompare().differ8(a + i, b + i, n - i);
}

#undef QM_AVX2

// ---- 64-byte vectors ----
//
// Each comparison gives a bit mask of the differing lanes, which a popcount counts. The last
// vector of a row loads only the pixels left (masked-off lanes read as zero and never fault),
// so no row ends in the portable counter.

#define QM_AVX512 __attribute__((target("avx512f,avx512bw,popcnt")))

// The first k of the lanes of a mask (k below the number of lanes).
template <class Mask>
inline Mask firstOf(std::size_t k)
{
    return Mask((std::uint64_t(1) << k) - 1);
}

// Differing 3-byte pixels in a 48-bit mask of differing bytes.
inline unsigned differingTriples(std::uint64_t neBytes)
{
    return unsigned(__builtin_popcountll((neBytes | (neBytes >> 1) | (neBytes >> 2)) & FirstOfThree));
}

QM_AVX512 std::size_t differ32Avx512(const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                                     std::uint32_t ignoredBits)
{
    const __m512i keep = _mm512_set1_epi32(int(~ignoredBits));
    std::size_t differ = 0, i = 0;
    for (; i + 64 <= n; i += 64) {
        // 64 pixels without a difference, the common case where a placement fits, are passed
        // over after one test.
        const __m512i x0 = _mm512_xor_si512(_mm512_loadu_si512(a + 4 * i), _mm512_loadu_si512(b + 4 * i));
        const __m512i x1 = _mm512_xor_si512(_mm512_loadu_si512(a + 4 * i + 64), _mm512_loadu_si512(b + 4 * i + 64));
        const __m512i x2 = _mm512_xor_si512(_mm512_loadu_si512(a + 4 * i + 128), _mm512_loadu_si512(b + 4 * i + 128));
        const __m512i x3 = _mm512_xor_si512(_mm512_loadu_si512(a + 4 * i + 192), _mm512_loadu_si512(b + 4 * i + 192));
        const __m512i any = _mm512_or_si512(_mm512_or_si512(x0, x1), _mm512_or_si512(x2, x3));
        if (_mm512_test_epi32_mask(any, keep) == 0) continue;
        differ += unsigned(__builtin_popcount(_mm512_test_epi32_mask(x0, keep))) +
                  unsigned(__builtin_popcount(_mm512_test_epi32_mask(x1, keep))) +
                  unsigned(__builtin_popcount(_mm512_test_epi32_mask(x2, keep))) +
                  unsigned(__builtin_popcount(_mm512_test_epi32_mask(x3, keep)));
    }
    for (; i < n; i += 16) {
        const __mmask16 lanes = i + 16 <= n ? __mmask16(0xFFFF) : firstOf<__mmask16>(n - i);
        const __m512i x = _mm512_xor_si512(_mm512_maskz_loadu_epi32(lanes, a + 4 * i), _mm512_maskz_loadu_epi32(lanes, b + 4 * i));
        differ += unsigned(__builtin_popcount(_mm512_test_epi32_mask(x, keep)));
    }
    return differ;
}

QM_AVX512 std::size_t differ24Avx512(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::size_t differ = 0;
    // 64 pixels are 192 bytes, three vectors; the 192 mask bits are taken as four runs of 16
    // whole pixels.
    for (std::size_t i = 0; i < n; i += 64) {
        const std::size_t bytes = 3 * std::min<std::size_t>(64, n - i);
        std::uint64_t ne[3];
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t from = 64 * k;
            const __mmask64 lanes = bytes >= from + 64 ? ~__mmask64(0) : bytes > from ? firstOf<__mmask64>(bytes - from) : 0;
            ne[k] = _mm512_cmpneq_epi8_mask(_mm512_maskz_loadu_epi8(lanes, a + 3 * i + from),
                                            _mm512_maskz_loadu_epi8(lanes, b + 3 * i + from));
        }
        constexpr std::uint64_t Bits48 = 0xFFFFFFFFFFFFull;
        differ += differingTriples(ne[0] & Bits48) + differingTriples(((ne[0] >> 48) | (ne[1] << 16)) & Bits48) +
                  differingTriples(((ne[1] >> 32) | (ne[2] << 32)) & Bits48) + differingTriples(ne[2] >> 16);
    }
    return differ;
}

QM_AVX512 std::size_t differ16Avx512(const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                                     std::uint16_t ignoredBits)
{
    const __m512i keep = _mm512_set1_epi16(short(~ignoredBits));
    std::size_t differ = 0;
    for (std::size_t i = 0; i < n; i += 32) {
        const __mmask32 lanes = i + 32 <= n ? ~__mmask32(0) : firstOf<__mmask32>(n - i);
        const __m512i x = _mm512_xor_si512(_mm512_maskz_loadu_epi16(lanes, a + 2 * i), _mm512_maskz_loadu_epi16(lanes, b + 2 * i));
        differ += unsigned(__builtin_popcount(_mm512_test_epi16_mask(x, keep)));
    }
    return differ;
}

QM_AVX512 std::size_t differ8Avx512(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::size_t differ = 0;
    for (std::size_t i = 0; i < n; i += 64) {
        const __mmask64 lanes = i + 64 <= n ? ~__mmask64(0) : firstOf<__mmask64>(n - i);
        differ += unsigned(__builtin_popcountll(
            _mm512_cmpneq_epi8_mask(_mm512_maskz_loadu_epi8(lanes, a + i), _mm512_maskz_loadu_epi8(lanes, b + i))));
    }
    return differ;
}

#undef QM_AVX512

const RowCompareKernels Sse2Kernels{"sse2", differ32Sse2, differ24Sse2, differ16Sse2, differ8Sse2};
const RowCompareKernels Avx2Kernels{"avx2", differ32Avx2, differ24Avx2, differ16Avx2, differ8Avx2};
const RowCompareKernels Avx512Kernels{"avx512", differ32Avx512, differ24Avx512, differ16Avx512, differ8Avx512};

// The processor's features may be asked for before the run-time library has looked them up.
bool hasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}
bool hasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt");
}
bool hasSse2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}

}  // namespace

std::vector<const RowCompareKernels*> builtRowCompares()
{
    return {&portableRowCompare(), &Sse2Kernels, &Avx2Kernels, &Avx512Kernels};
}

std::vector<const RowCompareKernels*> runnableRowCompares()
{
    std::vector<const RowCompareKernels*> sets{&portableRowCompare()};
    if (hasSse2()) sets.push_back(&Sse2Kernels);
    if (hasAvx2()) sets.push_back(&Avx2Kernels);
    if (hasAvx512()) sets.push_back(&Avx512Kernels);
    return sets;
}

const RowCompareKernels& fastestRowCompare()
{
    static const RowCompareKernels& chosen = *runnableRowCompares().back();
    return chosen;
}

}  // namespace qm

#else

namespace qm {

std::vector<const RowCompareKernels*> builtRowCompares() { return {&portableRowCompare()}; }

std::vector<const RowCompareKernels*> runnableRowCompares() { return {&portableRowCompare()}; }

const RowCompareKernels& fastestRowCompare() { return portableRowCompare(); }

}  // namespace qm

#endif
