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
    ~XcbWindowFrame() override;
    XcbWindowFrame(const XcbWindowFrame&) = delete;
    XcbWindowFrame& operator=(const XcbWindowFrame&) = delete;

    FrameMargins margins(WindowId id) override;
    bool settled(WindowId id) override;
    Rect clientRect(WindowId id) override;
    void setClientRect(WindowId id, Rect rect) override;

private:
    static constexpr int AtomCount = 6;

    // The atoms' names go to the server when the frame is made and their numbers are read when
    // first needed, so the window is built meanwhile instead of waiting for the answer.
    void resolveAtoms();
    // Each question goes out at once (its request number is returned) and its answer is read
    // later, so that questions asked together cost one round trip.
    unsigned int askSupported() const;
    bool supports(unsigned int request, std::uint32_t wanted) const;
    unsigned int askFrameExtents(std::uint32_t window) const;
    bool frameExtents(unsigned int request, FrameMargins& margins) const;
    unsigned int askMapped(std::uint32_t window) const;
    bool mapped(unsigned int request) const;  // shown on the screen
    unsigned int askSizeHints(std::uint32_t window) const;
    void takeAnySize(unsigned int request, std::uint32_t window) const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t frameExtents_ = 0, requestFrameExtents_ = 0, moveResize_ = 0, supported_ = 0, wmCheck_ = 0,
                  wmState_ = 0;
    unsigned int atomRequests_[AtomCount] = {};
    bool atomsResolved_ = true;
};

}  // namespace qm
