/*
 * Turns a bad picture size or any other reader complaint into a CommandError that names the file
 * format.
 */
#include "image/ReadLimits.h"

#include "core/CommandError.h"

#include <string>

namespace qm {

void failRead(const char* format, const char* reason)
{
    throw CommandError(std::string(format) + " file: " + reason);
}

void checkPictureSize(const char* format, std::int64_t width, std::int64_t height, const ReadLimits& limits)
{
    if (width <= 0 || height <= 0) failRead(format, "the picture has no pixels");
    // The sides are tested before the product, so with the default limits the multiplication stays
    // below 2^32 and cannot overflow.
    if (width > limits.maxWidth || height > limits.maxHeight || width * height > limits.maxPixels)
        failRead(format, "the picture is larger than the program accepts");
}

}  // namespace qm
