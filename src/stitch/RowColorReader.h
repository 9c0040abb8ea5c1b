#pragma once

#include "image/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

// Reads runs of a bitmap row as 4-byte colours (0x00RRGGBB, or B,G,R,X as stored by 32-bit
// bitmaps, whose fourth byte is to be ignored), so that rows of different pixel formats
// can be compared word by word. The colour tables it needs are built from the bitmap's
// own pixel reading, once per format and palette, and kept for later calls.
class RowColorReader {
public:
    // The colours of pixels x .. x + n - 1 of row y, which must lie inside the bitmap.
    // Points into the bitmap itself for 32-bit formats, into scratch otherwise; valid
    // until the next call or until the bitmap changes.
    const std::uint8_t* colors(const Bitmap& bitmap, int y, std::int64_t x, std::size_t n);

private:
    void prepare(const Bitmap& bitmap);

    PixelFormat tableFormat_ = PixelFormat::Device;
    std::vector<Color> tablePalette_;
    std::vector<Color> table_;  // colour of every raw value, for 1 to 16-bit formats
    std::vector<std::uint32_t> scratch_;
};

}  // namespace qm
