/*
 * Puts arbitrary bytes through the PNG reader's shared checks, then compares the quick RGB route
 * with libpng.
 */
#include "FuzzReader.h"

#include "image/PngReader.h"
#include "image/PngRgbReader.h"

#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qm::fuzz::fuzzReader(&qm::readPng, data, size);
    // Whatever the quick route reads, libpng reads to the same pixels.
    const qm::ReadLimits limits = qm::fuzz::fuzzLimits();
    const std::optional<qm::Bitmap> quick = qm::readPngRgb({data, size}, limits);
    // An input the quick route declines has nothing to compare.
    if (!quick) return 0;
    try {
        if (!quick->samePixels(qm::readPngByLibpng({data, size}, limits))) __builtin_trap();
    } catch (const qm::CommandError&) {
        // libpng refusing what the quick route accepted counts as a mismatch.
        __builtin_trap();
    }
    return 0;
}
