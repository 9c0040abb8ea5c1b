#pragma once

#include "image/Bitmap.h"
#include "image/ReadLimits.h"

#include <cstdint>
#include <optional>
#include <span>

namespace qm {

// The quick route for the PNG files screenshots are: 8-bit RGB or RGBA, not interlaced. Inflates
// the image data in one go and unfilters it row by row into a 24- or 32-bit bitmap, the same
// pixels libpng gives. Nothing for any other kind of file and for anything unusual in one (a
// damaged chunk, data that does not end where it should): the full decoder reads those and
// reports what is wrong.
std::optional<Bitmap> readPngRgb(std::span<const std::uint8_t> file, const ReadLimits& limits);

}  // namespace qm
