#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <vector>

namespace qm {

// The display: its primary screen's size, colour facts and pixels.
class Screen {
public:
    virtual ~Screen() = default;
    virtual int width() const = 0;   // primary screen
    virtual int height() const = 0;
    // Where the primary screen's first pixel lies in the coordinates the window is placed in (the
    // root window's on X11). Grabs count CaptureRect coordinates from there, and so does the
    // window's place over the CaptureRect. (0, 0) where the program cannot place its window.
    virtual int left() const { return 0; }
    virtual int top() const { return 0; }
    virtual int bitsPerPixel() const = 0;  // colour depth of the root window
    virtual bool paletteBased() const = 0;  // a palette (PseudoColor) root visual
    virtual std::vector<Color> systemPalette() const = 0;  // up to 256 entries of the default colormap
    // Copies the area (x, y, width, height) of the primary screen into target, which is resized
    // to width x height and keeps its pixel format. Areas outside the screen read as black.
    virtual void grab(int x, int y, int width, int height, Bitmap& target) = 0;
};

// The number of colours the display shows: 2 to the power of its bits per pixel, in 64 bits.
inline std::uint64_t displayColorCount(const Screen& screen)
{
    const int bits = screen.bitsPerPixel();
    return bits >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits);
}

}  // namespace qm
