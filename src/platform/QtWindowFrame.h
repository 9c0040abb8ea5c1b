#pragma once

#include "platform/WindowFrame.h"

namespace qm {

// The window's frame and place as the toolkit knows them, turned into device pixels: for
// platforms without X11 (Wayland, the offscreen platform of the tests).
class QtWindowFrame : public WindowFrame {
public:
    FrameMargins margins(WindowId window) override;
    bool settled(WindowId) override { return true; }
    Rect clientRect(WindowId window) override;
    void setClientRect(WindowId window, Rect rect) override;
};

}  // namespace qm
