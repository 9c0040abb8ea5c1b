#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

// Which row filters each row may get.
enum class PngRowFilter {
    PerRow,  // per row, the allowed filter our estimate of the compressed size favours
    None,
    Up,
};

// Filters rows for a PNG file: each output row is the filter type byte and the filtered
// bytes. Palette images may use None and Up only, chosen by how many tokens deflate will
// likely need, weighed against the row filtered before; so a filterer runs down one band of
// rows, and restart() begins a band as the first band begins, which makes a band's bytes
// depend on its own rows and the row above it only. RGB images choose among all five
// filters by the least sum of the filtered bytes taken as signed values: photographs and
// gradients, where every byte differs, need the filter that makes the bytes small.
class PngRowFilterer {
public:
    PngRowFilterer(std::size_t rowBytes, int bytesPerPixel, PngRowFilter mode);

    void restart();
    // Writes 1 + rowBytes bytes to out. above is the unfiltered row above, or null for the
    // image's top row.
    void filterRow(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out);

private:
    std::size_t rowBytes_;
    int bpp_;
    PngRowFilter mode_;
    bool first_ = true;
    std::vector<std::uint8_t> candidate_[4];  // Sub, Up, Average, Paeth (None is the row itself)
    std::vector<std::uint8_t> written_;       // the filtered bytes of the row before
};

}  // namespace qm
