#pragma once

#include "image/Bitmap.h"
#include "image/ReadLimits.h"
#include "core/CommandError.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qm::fuzz {

using Reader = Bitmap (*)(std::span<const std::uint8_t>, const ReadLimits&);

// Every palette index in the bitmap must have a colour.
inline bool indicesCovered(const Bitmap& bitmap)
{
    if (!isIndexed(bitmap.format())) return true;
    const std::size_t colours = bitmap.palette().size();
    const int bpp = bitmap.bitsPerPixel();
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* r = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            const unsigned bit = unsigned(x) * unsigned(bpp);
            const unsigned index = (r[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
            if (index >= colours) return false;
        }
    }
    return true;
}

// Smaller limits than the program's keep each run quick without changing which checks run.
inline ReadLimits fuzzLimits()
{
    ReadLimits limits;
    limits.maxPixels = std::int64_t(1) << 22;
    return limits;
}

// Any input either decodes or fails with CommandError; nothing else may happen.
inline int fuzzReader(Reader read, const std::uint8_t* data, std::size_t size)
{
    const ReadLimits limits = fuzzLimits();
    try {
        const Bitmap bitmap = read({data, size}, limits);
        if (!bitmap.empty() && bitmap.width() * std::int64_t(bitmap.height()) > limits.maxPixels) __builtin_trap();
        if (!indicesCovered(bitmap)) __builtin_trap();
    } catch (const CommandError&) {
    }
    return 0;
}

}  // namespace qm::fuzz
