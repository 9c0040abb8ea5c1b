#pragma once

#include "core/Progress.h"
#include "image/Bitmap.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qm {

// Exact nearest-colour lookup into a palette of 1 to 256 colours: the entry with the least
// squared RGB distance, the lowest index winning ties (as nearestPaletteIndex). Built for
// mapping whole pictures: colour space is cut into cells that each list only the entries
// that can be nearest to some colour in them, and recent answers are cached.
class NearestColorMap {
public:
    explicit NearestColorMap(std::vector<Color> palette);

    std::uint8_t operator()(Color color)
    {
        Slot& slot = cache_[hashOf(color)];
        if (slot.color != color) {
            slot.color = color;
            slot.index = search(color);
        }
        return slot.index;
    }

    const std::vector<Color>& palette() const { return palette_; }

private:
    static constexpr int CellBits = 4;  // cells per channel: 16
    static constexpr int CellCount = 1 << (3 * CellBits);
    static constexpr std::size_t CacheSize = 1u << 16;

    struct Slot {
        Color color = InvalidColor;
        std::uint8_t index = 0;
    };

    static std::size_t hashOf(Color c) { return (std::size_t(c) * 0x9E3779B1u >> 16) & (CacheSize - 1); }
    static int cellOf(Color c);
    std::uint8_t search(Color color) const;

    std::vector<Color> palette_;
    std::vector<std::uint32_t> cellStart_;      // CellCount + 1 offsets into candidates_
    std::vector<std::uint8_t> candidates_;       // ascending entry indices per cell
    std::vector<Slot> cache_;
};

// Maps every pixel of a bitmap to the nearest colour of the palette (no dithering): an
// 8-bit bitmap with that palette. Bands of rows are mapped on every core; the stage
// "Mapping colours" is reported to progress.
Bitmap mapToPalette(const Bitmap& source, const std::vector<Color>& palette, Progress& progress = unwatchedProgress());

}  // namespace qm
