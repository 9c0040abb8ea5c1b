#pragma once

#include "image/Bitmap.h"

namespace qm {

// Reads row y of the bitmap as colours (0x00RRGGBB), width() of them, choosing the
// pixel layout once per row. Indexed pixels past the palette read as black.
void readRowColors(const Bitmap& bitmap, int y, Color* out);

}  // namespace qm
