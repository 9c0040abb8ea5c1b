#pragma once

#include "image/Bitmap.h"

#include <cstddef>
#include <cstdint>

namespace qm {

// Native transfers in TIFF, as TWAIN sources on Linux send them. Failures throw PackedDibError,
// the error of every native image.

// True when the four bytes at data start a TIFF file.
bool isTiff(const std::uint8_t* data);

// How many bytes the TIFF file at data occupies, found by following its first directory to the
// furthest value and strip it names: a native image carries no size of its own.
std::size_t tiffSize(const std::uint8_t* data);

// The first image of the file as a 24-bit bitmap, top row first. size is how many bytes may be
// read at data.
Bitmap decodeTiff(const std::uint8_t* data, std::size_t size);

}  // namespace qm
