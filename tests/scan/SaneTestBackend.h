#pragma once

// A private SANE configuration with only the "test" backend, made from a copy of its usual
// test.conf with some values changed, and scanimage's picture of the same scan to compare with.

#include "image/Bitmap.h"

#include <map>
#include <string>

namespace scantest {

class SaneTestBackend {
public:
    // Writes dll.conf and test.conf into the tests' SANE folder and points SANE_CONFIG_DIR at
    // it. values replace the lines of test.conf that start with their key. One at a time.
    explicit SaneTestBackend(const std::map<std::string, std::string>& values = {});
    ~SaneTestBackend();
    SaneTestBackend(const SaneTestBackend&) = delete;
    SaneTestBackend& operator=(const SaneTestBackend&) = delete;

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

// The image scanimage reads from the device with the current configuration: 24 bits for
// colour, 8-bit grey or 1-bit line art as a bitmap, 16-bit samples cut to their high byte.
qm::Bitmap scanimagePicture(const std::string& device);

}  // namespace scantest
