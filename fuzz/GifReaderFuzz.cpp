/*
 * Runs the GIF reader on arbitrary bytes under fuzzReader's shared checks.
 */
#include "FuzzReader.h"

#include "image/GifReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return qm::fuzz::fuzzReader(&qm::readGif, data, size);
}
