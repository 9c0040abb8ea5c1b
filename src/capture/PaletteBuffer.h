#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <vector>

namespace qm {

// The window's logical palette: a version word (768 while it holds a palette, 0 after it was
// cleared on a display without one) and up to 256 colours.
struct PaletteBuffer {
    static constexpr std::uint16_t Version = 768;
    static constexpr std::size_t Capacity = 256;
    std::uint16_t version = Version;
    std::vector<Color> entries;
};

}  // namespace qm
