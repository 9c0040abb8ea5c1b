#pragma once

#include "image/Bitmap.h"
#include "scan/SaneTypes.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace qm {

// A frame the builder cannot take: an unknown format or depth, or passes that disagree.
class SaneFrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Puts the bytes a SANE device sends into a bitmap as they arrive. Grey frames give an 8-bit
// grey bitmap (1-bit black and white for line art), colour frames and the three single-colour
// passes of a three-pass scanner give 24 bits. 16-bit samples keep their high byte. A device
// that does not know the height in advance grows the bitmap row by row.
class SaneImageBuilder {
public:
    // spare: a bitmap whose storage the image may take when size and format match, so that
    // page after page of the same scan reuses memory instead of clearing new memory.
    explicit SaneImageBuilder(Bitmap spare = {}) : spare_(std::move(spare)) {}

    // Starts the next frame; throws SaneFrameError for a frame that cannot be taken.
    void beginFrame(const sane::SANE_Parameters& params);
    // Takes the next bytes of the current frame, in any split.
    void addBytes(const std::uint8_t* data, std::size_t size);
    // Ends the current frame: a device that sent fewer rows than announced leaves the rest white.
    void endFrame();

    // Rows taken so far over all frames, and the rows all frames announced (0 when unknown).
    long long rowsRead() const { return rowsRead_; }
    long long rowsExpected() const { return rowsExpected_; }

    // The image once the last frame has ended.
    Bitmap take() { return std::move(image_); }

private:
    void putRow(const std::uint8_t* src);
    // Makes the current frame's part of the rows from firstRow on white.
    void whitenFrom(int firstRow);

    Bitmap image_;
    Bitmap spare_;
    sane::SANE_Parameters params_{};
    int channel_ = -1;  // byte within a B,G,R pixel for single-colour passes, -1 otherwise
    int row_ = 0;       // next row of the current frame
    std::vector<std::uint8_t> partial_;  // the start of a row split between reads
    long long rowsRead_ = 0;
    long long rowsExpected_ = 0;
    int framesBegun_ = 0;
};

}  // namespace qm
