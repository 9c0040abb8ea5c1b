#include "FuzzReader.h"

#include "image/PngReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return qm::fuzz::fuzzReader(&qm::readPng, data, size);
}
