// A scanner's native transfer in the packed DIB layout: any bytes either decode or are refused
// with PackedDibError, and a decoded image lies within the bytes its header announces.
#include "scan/PackedDib.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const qm::Bitmap image = qm::decodePackedDib(data, size);
        if (image.empty() || qm::packedDibSize(data) > size) __builtin_trap();
    } catch (const qm::PackedDibError&) {
    }
    return 0;
}
