#pragma once

#include "image/Bitmap.h"

#include <QImage>

namespace qm {

// A QImage copy of the area of the bitmap (whole bitmap by default), for display and the clipboard.
QImage toQImage(const Bitmap& bitmap);
QImage toQImage(const Bitmap& bitmap, Rect area);

// A bitmap from any QImage: indexed images keep their palette (8 bits, or 1 bit for mono),
// 16-bit images stay 16-bit, everything else becomes 24 bits (alpha is dropped).
Bitmap fromQImage(const QImage& image);

}  // namespace qm
