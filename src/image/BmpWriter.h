#pragma once

#include "image/Bitmap.h"

#include <string>

namespace qm {

// Writes the bitmap as a Windows BMP file (BITMAPINFOHEADER, rows bottom up) in its own
// pixel format: 1, 4 and 8 bits with their palette, 15 bits as plain 16-bit, 16 bits 5-6-5
// with bit-field masks, 24 bits, and 32 bits for 32-bit and device bitmaps. The target is
// replaced only when the file is complete; failures raise CommandError.
void writeBmpFile(const Bitmap& bitmap, const std::string& path);

}  // namespace qm
