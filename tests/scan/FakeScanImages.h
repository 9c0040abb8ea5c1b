#pragma once

// The images the fake Source Manager delivers, shared with the tests that check them.

#include "image/Bitmap.h"

namespace fakescan {

inline int width(int index) { return 3 + index; }
inline int height(int index) { return 2 + index; }

// Colours of the 216-colour cube, so that an 8-bit Clip with the halftone palette holds them
// exactly; every row and every image differs.
inline qm::Color pixel(int index, int x, int y)
{
    return qm::rgb(51 * ((x + 2 * index) % 6), 51 * (y % 6), 51 * ((x + y + index) % 6));
}

}  // namespace fakescan
