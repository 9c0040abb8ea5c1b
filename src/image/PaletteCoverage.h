#pragma once

#include "image/Bitmap.h"

namespace qm {

// Lengthens an indexed bitmap's palette with black entries until every index its pixels use
// has a colour. Files may use indices beyond a short colour table; afterwards nothing that
// looks a pixel up in the palette can read past its end.
void extendPaletteToIndices(Bitmap& bitmap);

}  // namespace qm
