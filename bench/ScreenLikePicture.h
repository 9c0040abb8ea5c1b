#pragma once

#include "image/Bitmap.h"

namespace qm::bench {

// A deterministic picture that looks like a large desktop: a photographic wallpaper,
// windows with title bars, toolbars, anti-aliased text, tables, charts and photos.
// Millions of distinct colours, as in a real screen capture.
Bitmap makeScreenLikePicture(int width, int height);

}  // namespace qm::bench
