#pragma once

#include "core/Progress.h"
#include "image/Bitmap.h"

#include <vector>

namespace qm {

// The colour-reduction numbers of the settings "Reduction8" and "Reduction24".
enum class Reduction : int {
    OwnColors = 0,       // the picture's own colours; more than 256 is an error
    SystemColors = 1,    // the 20 static system colours
    Halftone = 2,        // the 256-colour halftone palette
    FourGreys = 3,
    BlackWhite = 4,
    Greys256 = 5,
    Cube216 = 6,
    Quantize = 7,        // 256 colours chosen for the picture
    QuantizeWithSystem = 8,  // the 20 system colours kept, 236 chosen for the picture
    Plain8Bit = 9,       // no reduction: plain conversion to 8 bits with the halftone palette
};

// Quantiser speed used by Quantize and QuantizeWithSystem (1 best .. 10 fastest). On a
// large screen picture 7 took a quarter of the time of the library's default 4 for 0.3 dB
// less PSNR; 8 and above halve the time again but cost another 0.5 dB.
inline constexpr int QuantizerSpeed = 7;

// The fixed palette of reductions 1 to 6; empty for the others.
std::vector<Color> fixedReductionPalette(Reduction reduction);

// Reduces the picture to an 8-bit bitmap of at most 256 colours, every pixel taking the
// nearest colour of the palette the reduction yields (no dithering). A picture of 1, 4 or
// 8 bits keeps its own palette and pixels, whatever the reduction. Reductions outside 0..8
// are refused. Raises CommandError when the picture cannot be reduced.
// Reports its stages ("Reducing colours", "Mapping colours") to progress.
Bitmap reduceColors(const Bitmap& picture, Reduction reduction, Progress& progress = unwatchedProgress());

// Converts the bitmap to 8 bits with the halftone palette, each pixel taking the nearest
// colour; a bitmap that already has 8 bits is left as it is.
void convertTo8BitHalftone(Bitmap& bitmap);

// The picture's distinct colours in order of first appearance, or nothing when there are
// more than limit of them.
std::vector<Color> distinctColors(const Bitmap& picture, std::size_t limit);

}  // namespace qm
