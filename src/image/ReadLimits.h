#pragma once

#include <cstdint>

namespace qm {

// The largest pictures the readers accept. A file that claims more is refused before anything
// is allocated for it. The defaults allow any side up to 65535 pixels (the largest a GIF can
// describe) and at most 2^28 pixels in all (16384 x 16384; 1 GiB at 32 bits per pixel).
struct ReadLimits {
    std::int64_t maxWidth = 65535;
    std::int64_t maxHeight = 65535;
    std::int64_t maxPixels = std::int64_t(1) << 28;
};

// Throws CommandError("<format> file: ...") when the size is empty, negative or beyond the limits.
void checkPictureSize(const char* format, std::int64_t width, std::int64_t height, const ReadLimits& limits);

// Throws CommandError("<format> file: <reason>"): the one way a reader reports a damaged file.
[[noreturn]] void failRead(const char* format, const char* reason);

}  // namespace qm
