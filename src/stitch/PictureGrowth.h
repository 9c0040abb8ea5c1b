#pragma once

#include "image/Bitmap.h"

namespace qm {

// Grows the Picture to at least width x height (it never shrinks here; new pixels are
// white). When the storage must grow, it grows by half again in the dimension that ran out,
// so that a series of joins copies the Picture a few times in all rather than once per join.
// A size the program cannot hold fails with CommandError "Out of memory".
void growPicture(Bitmap& picture, std::int64_t width, std::int64_t height);

// Grows the Picture by dx columns on the left and dy rows at the top (new pixels white), so
// that every pixel it holds moves by (dx, dy), and to at least width x height in all. The new
// storage is taken first: when it cannot be had, the Picture is left as it was.
void growPictureLeftUp(Bitmap& picture, int dx, int dy, std::int64_t width, std::int64_t height);

}  // namespace qm
