#pragma once

#include "core/Progress.h"
#include "image/Bitmap.h"
#include "image/ColorReduction.h"

#include <string>

namespace qm {

enum class DitherMode { Nearest, FloydSteinberg };

// Cuts the 8-bit bitmap's palette down to the colours its pixels use, most frequent first
// (ties in palette order), merging entries of the same colour, and renumbers the pixels.
void optimizeColorMap(Bitmap& indexed8);

// The program's GIF image object: a one-frame image with the colour reduction and dither
// mode that the next assignment applies. Saving and loading set both, use the frame and
// clear it afterwards; the settings stay until they are set again.
class GifImage {
public:
    Reduction reduction() const { return reduction_; }
    void setReduction(Reduction reduction) { reduction_ = reduction; }
    DitherMode ditherMode() const { return ditherMode_; }
    void setDitherMode(DitherMode mode) { ditherMode_ = mode; }

    bool empty() const { return frame_.empty(); }
    // Makes the image one frame of the picture, reduced as set (a picture of 1, 4 or 8 bits
    // keeps its own palette). Raises CommandError when the picture cannot be reduced, for
    // instance more than 256 colours under reduction 0, or an error-diffusion dither mode,
    // which this image does not offer.
    void assign(const Bitmap& picture, Progress& progress = unwatchedProgress());
    // Puts an already decoded 8-bit frame in, as a GIF reader makes it.
    void setFrame(Bitmap frame);
    // Cuts the colour table down to the colours in use, most frequent first.
    void optimizeColorMap();
    // Writes the frame as a GIF file.
    void write(const std::string& path) const;
    // The frame: 8 bits per pixel with the colour table as palette.
    const Bitmap& bitmap() const { return frame_; }
    // Hands the frame over, leaving the image empty.
    Bitmap takeBitmap() { return std::move(frame_); }
    void clear() { frame_ = Bitmap(); }

private:
    Reduction reduction_ = Reduction::Quantize;
    DitherMode ditherMode_ = DitherMode::Nearest;
    Bitmap frame_;
};

}  // namespace qm
