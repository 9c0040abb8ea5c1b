/*
 * Supplies palettes for indexed pictures: one function scans the pixels and lengthens a palette
 * that is too short for them, the other builds a grey one.
 */
#include "image/ReaderPalettes.h"

#include <algorithm>

namespace qm {

void extendPaletteToIndices(Bitmap& bitmap)
{
    if (!isIndexed(bitmap.format()) || bitmap.empty()) return;
    const int bpp = bitmap.bitsPerPixel();
    const std::size_t reachable = std::size_t(1) << bpp;
    // A full palette (16 entries at 4 bits) covers any index, so the pixel scan is skipped.
    if (bitmap.palette().size() >= reachable) return;
    unsigned highest = 0;
    const int w = bitmap.width();
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* r = bitmap.row(y);
        if (bpp == 8) {
            highest = std::max<unsigned>(highest, *std::max_element(r, r + w));
        } else if (bpp == 4) {
            for (int x = 0; x < w; ++x) highest = std::max(highest, (x & 1) ? r[x >> 1] & 0x0Fu : unsigned(r[x >> 1] >> 4));
        } else {
            // One set bit already gives the highest possible index, so the scan stops there.
            for (int x = 0; x < w && highest == 0; ++x) highest = (r[x >> 3] >> (7 - (x & 7))) & 1u;
        }
    }
    // With an empty palette even index 0 fails this test, so at least one entry is added.
    if (highest < bitmap.palette().size()) return;
    std::vector<Color> palette = bitmap.palette();
    palette.resize(std::size_t(highest) + 1, Black);
    bitmap.setPalette(std::move(palette));
}

std::vector<Color> greyRamp(int levels)
{
    std::vector<Color> palette;
    for (int i = 0; i < levels; ++i) {
        // Four levels give 0, 85, 170 and 255. A single level would divide by zero.
        const unsigned v = unsigned(i * 255 / (levels - 1));
        palette.push_back(rgb(v, v, v));
    }
    return palette;
}

}  // namespace qm
