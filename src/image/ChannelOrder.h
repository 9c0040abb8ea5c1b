#pragma once

#include <cstdint>

namespace qm {

// Swaps the first and third byte of every pixel: the R,G,B order of scanners and PNG files to
// the B,G,R order of our 24- and 32-bit bitmaps, and back. src and dst do not overlap.
void swapRedBlue24(const std::uint8_t* src, std::uint8_t* dst, int width);
void swapRedBlue32(const std::uint8_t* src, std::uint8_t* dst, int width);

}  // namespace qm
