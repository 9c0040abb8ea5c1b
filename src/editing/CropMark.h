#pragma once

#include "image/Bitmap.h"

#include <cstdint>

namespace qm {

// The crop mark: the rectangle the Picture is cut to, in Picture coordinates. It scrolls with
// the Picture, so its coordinates do not change when the view scrolls. Width and height may
// reach 0 or below through the corner nudges; such a mark shows nothing.
struct CropMark {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool set = false;      // corners have been placed with "Upper Left" or "Lower Right"
    bool visible = false;  // hidden at start

    // Lays the mark over the whole Picture; visibility and the set state stay as they are.
    void coverPicture(int pictureWidth, int pictureHeight);
    bool operator==(const CropMark&) const = default;
};

// The mark as a rectangle (left, top, left + width, top + height).
Rect ReadCropRect(const CropMark& mark);

// Sets the mark to the rectangle and marks it set. A rectangle that is empty either way
// hides the mark and lays it over the whole Picture instead.
void ApplyCropRect(CropMark& mark, Rect rect, int pictureWidth, int pictureHeight);

// Moves one corner of the mark by one pixel, then keeps the mark's left and top edges on the
// Picture and its right and bottom edges from passing the Picture's:
//   1 upper-left right   2 upper-left left   3 upper-left down   4 upper-left up
//   5 lower-right right  6 lower-right left  7 lower-right down  8 lower-right up
// Any other kind only clamps. Visibility and the set state are not touched, and the mark
// may shrink to nothing.
void NudgeCropMark(CropMark& mark, int kind, int pictureWidth, int pictureHeight);

}  // namespace qm
