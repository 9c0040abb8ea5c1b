#pragma once

#include "image/Bitmap.h"
#include "image/ReadLimits.h"

#include <cstdint>
#include <span>
#include <string>

namespace qm {

// Decodes a BMP, PNG or GIF file, recognised by its first bytes whatever its name says.
// Anything else, and any damage, raises CommandError with the reason.
Bitmap decodePicture(std::span<const std::uint8_t> file, const ReadLimits& limits = {});

// Reads and decodes the picture file at path.
Bitmap readPicture(const std::string& path, const ReadLimits& limits = {});

}  // namespace qm
