#include "stitch/RowCompare.h"

// Vector counters for x86 processors. Each one compares whole vectors of pixels, turns the
// equal lanes into a bit mask or a lane count, and leaves the last few pixels of a row to
// the portable counter.

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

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

QM_AVX2 std::size_t differ32Avx2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint32_t ignoredBits)
{
    const __m256i ignore = _mm256_set1_epi32(int(ignoredBits));
    const __m256i zero = _mm256_setzero_si256();
    __m256i equal0 = _mm256_setzero_si256(), equal1 = _mm256_setzero_si256();
    std::size_t i = 0;
    // Two pixels are equal when their bits differ only where the ignored bits are:
    // (a ^ b) & ~ignore is zero. One operation fewer per vector than masking both sides.
    for (; i + 32 <= n; i += 32) {
        const auto* pa = reinterpret_cast<const __m256i*>(a + 4 * i);
        const auto* pb = reinterpret_cast<const __m256i*>(b + 4 * i);
        for (int k = 0; k < 4; k += 2) {
            const __m256i d0 = _mm256_andnot_si256(ignore, _mm256_xor_si256(_mm256_loadu_si256(pa + k), _mm256_loadu_si256(pb + k)));
            const __m256i d1 =
                _mm256_andnot_si256(ignore, _mm256_xor_si256(_mm256_loadu_si256(pa + k + 1), _mm256_loadu_si256(pb + k + 1)));
            equal0 = _mm256_sub_epi32(equal0, _mm256_cmpeq_epi32(d0, zero));
            equal1 = _mm256_sub_epi32(equal1, _mm256_cmpeq_epi32(d1, zero));
        }
    }
    for (; i + 8 <= n; i += 8) {
        const __m256i a0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * i)), ignore);
        const __m256i b0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * i)), ignore);
        equal0 = _mm256_sub_epi32(equal0, _mm256_cmpeq_epi32(a0, b0));
    }
    alignas(32) std::uint32_t lanes[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), equal0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 8), equal1);
    std::size_t equal = 0;
    for (std::uint32_t lane : lanes) equal += lane;
    return (i - equal) + portableRowCompare().differ32(a + 4 * i, b + 4 * i, n - i, ignoredBits);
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

const RowCompareKernels Sse2Kernels{"sse2", differ32Sse2, differ24Sse2, differ16Sse2, differ8Sse2};
const RowCompareKernels Avx2Kernels{"avx2", differ32Avx2, differ24Avx2, differ16Avx2, differ8Avx2};

// The processor's features may be asked for before the run-time library has looked them up.
bool hasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}
bool hasSse2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}

}  // namespace

std::vector<const RowCompareKernels*> runnableRowCompares()
{
    std::vector<const RowCompareKernels*> sets{&portableRowCompare()};
    if (hasSse2()) sets.push_back(&Sse2Kernels);
    if (hasAvx2()) sets.push_back(&Avx2Kernels);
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

std::vector<const RowCompareKernels*> runnableRowCompares() { return {&portableRowCompare()}; }

const RowCompareKernels& fastestRowCompare() { return portableRowCompare(); }

}  // namespace qm

#endif
