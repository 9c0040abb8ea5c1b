#pragma once

#include "image/Bitmap.h"

#include <vector>

namespace qm {

// The fixed palettes of the program.
std::vector<Color> blackWhitePalette();        // black, white
std::vector<Color> vgaPalette16();             // the 16 standard colours; default for 4-bit bitmaps
std::vector<Color> systemPalette20();          // the 20 static system colours: 10 first, 10 last
std::vector<Color> halftonePalette256();       // 10 system colours, 216-colour cube, 20 greys, 10 system colours
std::vector<Color> fourGreysPalette();         // 0, 128, 192, 255
std::vector<Color> greysPalette256();          // 0 to 255
std::vector<Color> cubePalette216();           // channel values 0, 51, 102, 153, 204, 255

// The palette a new indexed bitmap of this format starts with (empty for direct formats).
std::vector<Color> defaultPalette(PixelFormat format);

}  // namespace qm
