// A scanner's native transfer as a TIFF file, read by libtiff from memory: any bytes either
// decode to a 24-bit picture within the readers' limits or are refused with PackedDibError.
#include "image/ReadLimits.h"
#include "scan/PackedDib.h"
#include "scan/TiffImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Only what starts as a TIFF file is taken for one.
    if (size < 4 || !qm::isTiff(data)) return 0;
    try {
        const qm::Bitmap image = qm::decodeTiff(data, size);
        const qm::ReadLimits limits;
        if (image.empty() || image.format() != qm::PixelFormat::Bit24 || image.width() > limits.maxWidth ||
            image.height() > limits.maxHeight || std::int64_t(image.width()) * image.height() > limits.maxPixels)
            __builtin_trap();
    } catch (const qm::PackedDibError&) {
    }
    return 0;
}
