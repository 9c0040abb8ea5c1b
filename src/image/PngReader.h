#pragma once

#include "image/Bitmap.h"
#include "image/ReadLimits.h"

#include <cstdint>
#include <span>

namespace qm {

// Decodes a PNG file held in memory (interlaced or not) into the nearest of our formats:
// palette images keep their palette (1 and 4 bits as such, 2 and 8 bits as 8 bits); grey
// images become 1, 4 or 8 bits with a grey palette (2-bit grey as 8 bits); RGB becomes 24
// bits and RGBA 32 bits with the alpha in the unused fourth byte; grey with alpha drops it.
// 16-bit samples are scaled to 8. Transparency and gamma are not applied. A damaged file
// raises CommandError with the reason.
Bitmap readPng(std::span<const std::uint8_t> file, const ReadLimits& limits = {});

// The same through libpng for every file; readPng takes a quicker route for plain 8-bit RGB and
// RGBA files (what screenshot tools write) and gives the same pixels and the same failures.
Bitmap readPngByLibpng(std::span<const std::uint8_t> file, const ReadLimits& limits = {});

bool looksLikePng(std::span<const std::uint8_t> file);

}  // namespace qm
