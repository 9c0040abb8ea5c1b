/*
 * Builds the fixed colour tables, a fresh vector on each call, and picks the starting one for each
 * indexed pixel format. The 256-colour halftone table is put together from the 20-colour and
 * 216-colour ones, so a change to the order or length of either shifts its indices too.
 */
#include "image/Palettes.h"

namespace qm {

std::vector<Color> blackWhitePalette() { return {Black, White}; }

std::vector<Color> vgaPalette16()
{
    return {rgb(0, 0, 0),       rgb(128, 0, 0),   rgb(0, 128, 0),   rgb(128, 128, 0),
            rgb(0, 0, 128),     rgb(128, 0, 128), rgb(0, 128, 128), rgb(192, 192, 192),
            rgb(128, 128, 128), rgb(255, 0, 0),   rgb(0, 255, 0),   rgb(255, 255, 0),
            rgb(0, 0, 255),     rgb(255, 0, 255), rgb(0, 255, 255), rgb(255, 255, 255)};
}

std::vector<Color> systemPalette20()
{
    return {rgb(0, 0, 0),       rgb(128, 0, 0),     rgb(0, 128, 0),     rgb(128, 128, 0),
            rgb(0, 0, 128),     rgb(128, 0, 128),   rgb(0, 128, 128),   rgb(192, 192, 192),
            rgb(192, 220, 192), rgb(166, 202, 240),
            rgb(255, 251, 240), rgb(160, 160, 164), rgb(128, 128, 128), rgb(255, 0, 0),
            rgb(0, 255, 0),     rgb(255, 255, 0),   rgb(0, 0, 255),     rgb(255, 0, 255),
            rgb(0, 255, 255),   rgb(255, 255, 255)};
}

std::vector<Color> cubePalette216()
{
    std::vector<Color> p;
    p.reserve(216);
    // Blue runs fastest, so steps (r, g, b) sit at index 36r + 6g + b: steps (1, 2, 3) are entry
    // 51, rgb(51, 102, 153).
    for (unsigned r = 0; r < 6; ++r)
        for (unsigned g = 0; g < 6; ++g)
            for (unsigned b = 0; b < 6; ++b) p.push_back(rgb(r * 51, g * 51, b * 51));
    return p;
}

std::vector<Color> halftonePalette256()
{
    const auto sys = systemPalette20();
    // Resulting layout: system colours at 0 to 9, the cube at 10 to 225, greys at 226 to 245, the
    // other system colours at 246 to 255.
    std::vector<Color> p(sys.begin(), sys.begin() + 10);
    const auto cube = cubePalette216();
    p.insert(p.end(), cube.begin(), cube.end());
    // Greys between the cube's steps of 51.
    for (unsigned i = 0; i < 20; ++i) {
        // Runs 8, 20, 32 up to 236; none is a multiple of 51, so no grey of the cube is repeated.
        const unsigned v = 8 + i * 12;
        p.push_back(rgb(v, v, v));
    }
    p.insert(p.end(), sys.begin() + 10, sys.end());
    return p;
}

std::vector<Color> fourGreysPalette() { return {rgb(0, 0, 0), rgb(128, 128, 128), rgb(192, 192, 192), rgb(255, 255, 255)}; }

std::vector<Color> greysPalette256()
{
    std::vector<Color> p(256);
    for (unsigned i = 0; i < 256; ++i) p[i] = rgb(i, i, i);
    return p;
}

std::vector<Color> defaultPalette(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Bit1: return blackWhitePalette();
    case PixelFormat::Bit4: return vgaPalette16();
    case PixelFormat::Bit8: return halftonePalette256();
    default: return {};
    }
}

}  // namespace qm
