#pragma once

#include "image/Bitmap.h"

#include <optional>

namespace qm {

// Where a bitmap at content position (x, y) shows in a view scrolled to (scrollX, scrollY):
// the view position of the bitmap's visible part and that part's area in the bitmap. Positions
// come from settings and the grid, so they may be any 32-bit values: the sums are made in
// 64 bits, and nothing is returned when no pixel of the bitmap falls inside `exposed` (view
// coordinates).
struct VisiblePart {
    int viewX = 0, viewY = 0;
    Rect area;
};
std::optional<VisiblePart> visiblePart(int x, int y, int width, int height, int scrollX, int scrollY, Rect exposed);

// A content rectangle moved into view coordinates, with every corner kept within a range any
// view and drawing call handles (far beyond any screen), so that its width and height fit in 32
// bits. Empty (width or height 0) when the rectangle has none.
Rect onView(Rect content, int scrollX, int scrollY);

}  // namespace qm
