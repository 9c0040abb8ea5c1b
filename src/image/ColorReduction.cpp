/*
 * Brings pictures down to 8-bit bitmaps in two steps: reductionPalette picks a palette for the
 * requested reduction, then mapToPalette assigns the pixels to it. An empty palette serves as the
 * "no answer" signal between the helpers, so callers test for it before mapping. Pictures that are
 * already indexed bypass both steps in reduceColors.
 */
#include "image/ColorReduction.h"

#include "image/ImageQuantizer.h"
#include "image/NearestColor.h"
#include "image/Palettes.h"
#include "image/RowColors.h"
#include "core/CommandError.h"

#include <string>
#include <unordered_set>

namespace qm {

std::vector<Color> fixedReductionPalette(Reduction reduction)
{
    switch (reduction) {
    case Reduction::SystemColors: return systemPalette20();
    case Reduction::Halftone: return halftonePalette256();
    case Reduction::FourGreys: return fourGreysPalette();
    case Reduction::BlackWhite: return blackWhitePalette();
    case Reduction::Greys256: return greysPalette256();
    case Reduction::Cube216: return cubePalette216();
    default: return {};
    }
}

// An empty result is ambiguous: it also comes back for a picture without pixels, so callers must
// rule that out first.
std::vector<Color> distinctColors(const Bitmap& picture, std::size_t limit)
{
    std::vector<Color> found;
    std::unordered_set<Color> seen;
    std::vector<Color> colors(std::size_t(std::max(picture.width(), 0)));
    for (int y = 0; y < picture.height(); ++y) {
        readRowColors(picture, y, colors.data());
        Color last = InvalidColor;
        for (Color c : colors) {
            // Runs of one colour skip the hash lookup.
            if (c == last) continue;
            last = c;
            if (seen.insert(c).second) {
                // The test comes before the insertion, so with a limit of 256 exactly 256 colours
                // pass and the 257th gives up.
                if (found.size() == limit) return {};
                found.push_back(c);
            }
        }
    }
    return found;
}

namespace {

// The 20 system colours stay where a palette display keeps them: 10 first, 10 last.
std::vector<Color> withSystemColorsAtEnds(const std::vector<Color>& chosen)
{
    const auto system = systemPalette20();
    const std::unordered_set<Color> fixed(system.begin(), system.end());
    std::vector<Color> palette(system.begin(), system.begin() + 10);
    // The quantiser's palette includes the fixed system colours, so they are dropped here;
    // otherwise they would appear twice and push the total past 10 + 236 + 10 = 256.
    for (Color c : chosen)
        if (!fixed.contains(c)) palette.push_back(c);
    palette.insert(palette.end(), system.begin() + 10, system.end());
    return palette;
}

std::vector<Color> reductionPalette(const Bitmap& picture, Reduction reduction, Progress& progress)
{
    switch (reduction) {
    case Reduction::OwnColors: {
        auto own = distinctColors(picture, 256);
        if (own.empty()) throw CommandError("The picture has more than 256 colours");
        return own;
    }
    case Reduction::Quantize: return quantizePalette(picture, {256, QuantizerSpeed, {}}, progress);
    case Reduction::QuantizeWithSystem: {
        const auto system = systemPalette20();
        return withSystemColorsAtEnds(quantizePalette(picture, {256, QuantizerSpeed, system}, progress));
    }
    default:
        // Plain8Bit and unknown numbers yield an empty palette and fall through to the error
        // below.
        if (auto fixed = fixedReductionPalette(reduction); !fixed.empty()) return fixed;
    }
    throw CommandError("Unknown colour reduction " + std::to_string(int(reduction)));
}

}  // namespace

Bitmap reduceColors(const Bitmap& picture, Reduction reduction, Progress& progress)
{
    if (isIndexed(picture.format())) {
        if (picture.format() == PixelFormat::Bit8) return picture;
        return picture.converted(PixelFormat::Bit8, picture.palette());
    }
    // Must precede the palette choice: distinctColors finds nothing in an empty picture, which
    // OwnColors would report as too many colours.
    if (picture.empty()) throw CommandError("Cannot reduce the colours of an empty picture");
    return mapToPalette(picture, reductionPalette(picture, reduction, progress), progress);
}

void convertTo8BitHalftone(Bitmap& bitmap)
{
    // Unlike in reduceColors, 1- and 4-bit bitmaps lose their own palette here.
    if (bitmap.format() == PixelFormat::Bit8) return;
    bitmap = mapToPalette(bitmap, halftonePalette256());
}

}  // namespace qm
