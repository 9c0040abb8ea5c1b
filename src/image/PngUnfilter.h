#pragma once

#include <cstddef>
#include <cstdint>

namespace qm {

// Reverses a PNG row's filter in place. prior is the row above, already unfiltered (zeros above
// the first row); bytesPerPixel is the distance to the byte on the left (1 to 8). False for a
// filter type PNG does not define.
bool unfilterPngRow(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
                    int bytesPerPixel);

// Two rows that both use the Paeth filter, second right below first, at once: the same as two
// calls of unfilterPngRow, and quicker where the processor can overlap the two.
bool unfilterPngPaethPair(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* prior, std::size_t length,
                          int bytesPerPixel);

}  // namespace qm
