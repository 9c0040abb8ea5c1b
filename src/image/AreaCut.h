#pragma once

#include "image/Bitmap.h"

#include <cstdint>

namespace qm {

// Largest side of an area cut out of a screen image: the largest X11 screen. Settings files can
// hold any rectangle.
inline constexpr int MaxClipSide = 32767;

// One side of an area from two of its edges as the settings hold them: the difference of the two
// 32-bit values (wrapping as 32-bit arithmetic does, never overflowing), no side when that is
// negative, at most MaxClipSide.
int areaSide(std::int32_t from, std::int32_t to);

// Makes target the area of source, target keeping its pixel format and palette: areaSide gives
// its size, source pixel (x, y) lands at (x - area.left, y - area.top), and whatever of the area
// lies off the source is the colour `off`. An area with no width or height empties target.
void cutArea(const Bitmap& source, Rect area, Bitmap& target, Color off);

}  // namespace qm
