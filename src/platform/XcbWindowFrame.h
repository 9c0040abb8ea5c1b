#pragma once

#include "platform/WindowFrame.h"

#include <cstdint>

struct xcb_connection_t;

namespace qm {

// The main window's frame and place on an X11 desktop, through the application's own X
// connection, so requests keep their order with the toolkit's. The frame's widths come from the
// window manager's _NET_FRAME_EXTENTS; before the window is first shown it is asked for them
// with _NET_REQUEST_FRAME_EXTENTS.
class XcbWindowFrame : public WindowFrame {
public:
    XcbWindowFrame();  // the running Qt application's connection
    explicit XcbWindowFrame(xcb_connection_t* connection);

    FrameMargins margins(WindowId window) override;
    bool settled(WindowId window) override;
    Rect clientRect(WindowId window) override;
    void setClientRect(WindowId window, Rect rect) override;

private:
    bool windowManagerSupports(std::uint32_t atom) const;
    bool readFrameExtents(std::uint32_t window, FrameMargins& margins) const;
    bool mapped(std::uint32_t window) const;  // shown on the screen
    void takeAnySize(std::uint32_t window) const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t frameExtents_ = 0, requestFrameExtents_ = 0, moveResize_ = 0, supported_ = 0, wmCheck_ = 0,
                  wmState_ = 0;
};

}  // namespace qm
