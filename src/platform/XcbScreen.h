#pragma once

#include "platform/Screen.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

struct xcb_connection_t;

namespace qm {

// The X11 display as a Screen: reads the root window over its own connection, through one
// shared-memory segment kept for the program's life (plain GetImage where the server cannot
// share memory with us), and cuts the primary monitor's rectangle out of the root.
class XcbScreen : public Screen {
public:
    // Connects to the named display ($DISPLAY when null); throws std::runtime_error without one.
    explicit XcbScreen(const char* displayName = nullptr);
    // For tests and benchmarks: never use shared memory.
    XcbScreen(const char* displayName, bool allowSharedMemory);
    ~XcbScreen() override;
    XcbScreen(const XcbScreen&) = delete;
    XcbScreen& operator=(const XcbScreen&) = delete;

    int width() const override { return primaryRect().width(); }
    int height() const override { return primaryRect().height(); }
    int left() const override { return primaryRect().left; }
    int top() const override { return primaryRect().top; }
    int bitsPerPixel() const override { return depth_; }
    bool paletteBased() const override { return paletteBased_; }
    std::vector<Color> systemPalette() const override;
    void grab(int x, int y, int width, int height, Bitmap& target) override;

    // The primary monitor in root-window coordinates; the whole root when no monitor is marked
    // primary or the server lacks RandR. Follows the server's notices of screen changes (a new
    // resolution, a monitor plugged in or out, another monitor made primary).
    Rect primaryRect() const;
    // Reads the monitor layout again.
    void refreshPrimaryRect() const;
    bool usesSharedMemory() const { return shm_ != nullptr; }

private:
    struct SharedSegment;

    // Reads the notices waiting on our connection; any RandR notice means the layout may have
    // changed. Costs no round trip when none waits.
    void followScreenChanges() const;
    Rect primaryMonitor() const;  // the monitor marked primary; none gives an empty rectangle
    Rect primaryOutput() const;   // the same from the primary output, for servers before monitors
    void setUpSharedMemory();
    bool ensureSegment(std::size_t bytes);
    // Fetches root area (rx, ry, w, h) and writes it to target at (dx, dy).
    bool fetchInto(int rx, int ry, int w, int h, Bitmap& target, int dx, int dy);
    void storeRows(const std::uint8_t* data, std::size_t srcStride, int w, int h, Bitmap& target, int dx, int dy);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    mutable int rootWidth_ = 0;
    mutable int rootHeight_ = 0;
    int depth_ = 0;
    int imageBitsPerPixel_ = 0;
    int scanlinePad_ = 32;
    bool lsbFirst_ = true;
    bool paletteBased_ = false;
    std::uint32_t colormap_ = 0;
    std::uint32_t redMask_ = 0, greenMask_ = 0, blueMask_ = 0;
    mutable Rect primary_;
    std::uint8_t randrEventBase_ = 0;
    bool randrEvents_ = false;
    bool allowSharedMemory_ = true;
    std::unique_ptr<SharedSegment> shm_;
};

}  // namespace qm
