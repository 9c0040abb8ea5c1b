#pragma once

#include "image/Bitmap.h"
#include "image/ReadLimits.h"

#include <cstdint>
#include <span>

namespace qm {

// Decodes the first frame of a GIF file held in memory onto a bitmap of the file's logical
// screen size: 8 bits with the frame's colour table (its local one, else the global one, else
// a grey ramp). Pixels the frame leaves uncovered or transparent take the background colour;
// a frame reaching past the screen is cut to it. A GIF without any frame gives an empty
// bitmap. A damaged file raises CommandError with the reason.
Bitmap readGif(std::span<const std::uint8_t> file, const ReadLimits& limits = {});

bool looksLikeGif(std::span<const std::uint8_t> file);

}  // namespace qm
