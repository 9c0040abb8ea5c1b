#pragma once

#include "image/Bitmap.h"

#include <cstddef>
#include <cstdint>

namespace qm {

// The five transforms of the rotate routine; the values are fixed by the menu commands.
enum class RotateMode : std::uint8_t {
    RotateCw90 = 0,        // pixel (x, y) goes to column H - 1 - y, row x
    Rotate180 = 1,         // to column W - 1 - x, row H - 1 - y
    RotateCcw90 = 2,       // to column y, row W - 1 - x
    FlipVertical = 3,      // to column x, row H - 1 - y
    MirrorHorizontal = 4,  // to column W - 1 - x, row y
};

// Turns, mirrors or flips the bitmap in place. Pixels move as raw bytes, so the palette and
// the pixel values stay as they are. Bitmaps whose pixels do not fill whole bytes (1 and 4
// bits) raise CommandError("Unsupported pixel format!") and are left unchanged; so is the
// bitmap when memory for a quarter turn cannot be had (std::bad_alloc).
void RotateBitmap(Bitmap& bitmap, RotateMode mode);

// The bitmap turned by 90 degrees, built beside it; the bitmap itself is only read, so it
// may be shown meanwhile. Raises as RotateBitmap does.
Bitmap quarterTurned(const Bitmap& bitmap, bool clockwise);

// Bytes RotateBitmap allocates besides the bitmap itself: a quarter turn builds the turned
// bitmap next to the old one; the other transforms swap pixels where they are.
std::size_t rotateScratchBytes(const Bitmap& bitmap, RotateMode mode);

// The quarter turn proper: writes src turned by 90 degrees into dst, which must already be
// src.height() wide, src.width() high and of the same bits per pixel (std::invalid_argument
// otherwise). Exposed so that the transform can be measured apart from the allocation.
void turnQuarterInto(const Bitmap& src, Bitmap& dst, bool clockwise);

}  // namespace qm
