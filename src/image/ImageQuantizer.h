#pragma once

#include "core/Progress.h"
#include "image/Bitmap.h"

#include <vector>

namespace qm {

struct QuantizerSettings {
    int maxColors = 256;
    int speed = 4;  // 1 (slowest, best) to 10
    // Colours the palette must hold as they are; they count towards maxColors.
    std::vector<Color> fixedColors;
};

// Chooses a palette of at most maxColors colours for the picture by colour quantisation.
// The entries come in no particular order. Raises CommandError when the quantiser fails.
// Reports the stage "Reducing colours" to progress.
std::vector<Color> quantizePalette(const Bitmap& picture, const QuantizerSettings& settings,
                                   Progress& progress = unwatchedProgress());

}  // namespace qm
