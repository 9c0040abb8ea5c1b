#pragma once

#include "image/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace qm {

// A native scanner transfer is a packed device-independent bitmap: a 40-byte info header,
// the three bit-field masks when the header asks for them, the colour table, then the pixel
// rows, bottom row first unless the height is negative. Anything else is refused with a
// PackedDibError saying why.
class PackedDibError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint32_t PackedDibHeaderBytes = 40;

// The number of bytes the image announced by the header at data occupies, header included.
// Reads only the header.
std::size_t packedDibSize(const std::uint8_t* data);

// The image as a bitmap of the same depth and colour table, top row first. size is how many
// bytes may be read at data.
Bitmap decodePackedDib(const std::uint8_t* data, std::size_t size);

}  // namespace qm
