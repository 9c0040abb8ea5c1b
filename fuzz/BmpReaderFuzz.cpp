/*
 * Runs the BMP reader on arbitrary bytes under fuzzReader's shared checks.
 */
#include "FuzzReader.h"

#include "image/BmpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return qm::fuzz::fuzzReader(&qm::readBmp, data, size);
}
