#pragma once

#include "image/Bitmap.h"

#include <cstdint>

namespace qm {

// The widths of the frame a window manager draws around a top-level window.
struct FrameMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const FrameMargins&) const = default;
};

// The main window's place on the screen in device pixels, the pixels a screen grab sees,
// whatever scaling the toolkit applies to its own coordinates.
class WindowFrame {
public:
    using WindowId = std::uintptr_t;

    virtual ~WindowFrame() = default;
    // The frame around the window, asking the window manager for it when the window has not
    // been framed yet. All zero without a window manager or without decorations.
    virtual FrameMargins margins(WindowId window) = 0;
    // Whether the window manager, if one runs, has taken the shown window in, so that its frame
    // and place are final.
    virtual bool settled(WindowId window) = 0;
    // The window's own area, inside the frame.
    virtual Rect clientRect(WindowId window) = 0;
    virtual void setClientRect(WindowId window, Rect rect) = 0;
};

// The outer rectangle of a window whose own area is `client`, and the own area that gives the
// outer rectangle `outer` (at least 1 by 1 pixel).
Rect outerRect(Rect client, FrameMargins margins);
Rect clientRectInside(Rect outer, FrameMargins margins);

}  // namespace qm
