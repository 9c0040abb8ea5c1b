#pragma once

#include "image/Bitmap.h"

#include <vector>

namespace qm {

// Lengthens an indexed bitmap's palette with black entries until every index its pixels use
// has a colour. Files may use indices beyond a short colour table; afterwards nothing that
// looks a pixel up in the palette can read past its end.
void extendPaletteToIndices(Bitmap& bitmap);

// Evenly spaced greys from black to white (levels >= 2): the colours of grey images and of
// pictures that come without a colour table.
std::vector<Color> greyRamp(int levels);

}  // namespace qm
