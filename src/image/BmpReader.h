#pragma once

#include "image/Bitmap.h"
#include "image/ReadLimits.h"

#include <cstdint>
#include <span>

namespace qm {

// Decodes a Windows or OS/2 BMP file held in memory. The bitmap keeps the file's pixel format:
// 1, 4 and 8 bits with the file's palette (2-bit files widen to 4 bits), 16 bits as 5-5-5 or
// 5-6-5, 24 and 32 bits as stored. Bit fields of another layout become 24 bits (16-bit files)
// or 32 bits (32-bit files). A damaged or unsupported file raises CommandError with the reason.
Bitmap readBmp(std::span<const std::uint8_t> file, const ReadLimits& limits = {});

// True when the bytes start like a BMP file.
bool looksLikeBmp(std::span<const std::uint8_t> file);

}  // namespace qm
