#pragma once

#include "image/Bitmap.h"

#include <string>

namespace qm {

// Writes an 8-bit bitmap as a one-frame GIF whose global colour table is the bitmap's
// palette (padded with black to the power of two the format needs). Pixels must index
// the palette. The target is replaced only when the file is complete; failures raise
// CommandError.
void writeGifFile(const Bitmap& indexed8, const std::string& path);

}  // namespace qm
