#include "image/ChannelOrder.h"

#include "image/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qm {

namespace {

// One pixel at a time, from pixel x to the row's end.
template <int Bytes>
void swapFrom(int x, const std::uint8_t* src, std::uint8_t* dst, int width)
{
    for (src += Bytes * x, dst += Bytes * x; x < width; ++x, src += Bytes, dst += Bytes) {
        const std::uint8_t red = src[0];
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = red;
        if constexpr (Bytes == 4) dst[3] = src[3];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Through one byte shuffle of 16 bytes: four 4-byte pixels a step, or five 3-byte ones, whose
// 16th byte written is put right by the next step, so those steps stop while a whole pixel
// more follows.
template <int Bytes>
__attribute__((target("ssse3"))) void swapShuffled(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    constexpr int Step = Bytes == 3 ? 5 : 4;
    constexpr int Reach = Bytes == 3 ? 6 : 4;
    const __m128i order = Bytes == 3 ? _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15)
                                     : _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    int x = 0;
    for (; x + Reach <= width; x += Step) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + Bytes * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + Bytes * x), _mm_shuffle_epi8(v, order));
    }
    swapFrom<Bytes>(x, src, dst, width);
}
#endif

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
void swapRedBlue24(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    if (cpuHasByteShuffle()) swapShuffled<3>(src, dst, width);
    else swapFrom<3>(0, src, dst, width);
}

void swapRedBlue32(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    if (cpuHasByteShuffle()) swapShuffled<4>(src, dst, width);
    else swapFrom<4>(0, src, dst, width);
}
#else
void swapRedBlue24(const std::uint8_t* src, std::uint8_t* dst, int width) { swapFrom<3>(0, src, dst, width); }
void swapRedBlue32(const std::uint8_t* src, std::uint8_t* dst, int width) { swapFrom<4>(0, src, dst, width); }
#endif

}  // namespace qm
