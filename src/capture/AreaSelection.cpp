/*
 * Turns a drag into a rectangle and runs a hand-picked capture. The selector works on a still
 * picture held in a local bitmap, so the window's stored images stay untouched, and a window that
 * was already hidden stays hidden.
 */
#include "capture/AreaSelection.h"

#include "capture/CaptureCommand.h"
#include "capture/ScreenCopy.h"

#include <algorithm>

namespace qm {

Rect dragRect(BandPoint from, BandPoint to, int width, int height)
{
    // Corners are sorted first and clamped after: a drag from (50, 80) to (-10, 20) on a 100 x 100
    // screen gives left 0, top 20, right 50, bottom 80.
    const auto clampX = [width](int v) { return std::clamp(v, 0, std::max(width, 0)); };
    const auto clampY = [height](int v) { return std::clamp(v, 0, std::max(height, 0)); };
    return {clampX(std::min(from.x, to.x)), clampY(std::min(from.y, to.y)), clampX(std::max(from.x, to.x)),
            clampY(std::max(from.y, to.y))};
}

std::optional<Rect> SelectCaptureRect(CaptureHost& host, Screen& screen, AreaSelector& selector, int delay)
{
    const bool wasShown = host.windowShown();
    if (wasShown) {
        host.hideWindow();
        waitForRedraw(host, delay);
    }
    std::optional<Rect> chosen;
    try {
        Bitmap shot(0, 0, PixelFormat::Device);
        GrabDesktop(screen, shot);
        chosen = selector.select(shot);
    } catch (...) {
        if (wasShown) host.bringUp();
        throw;
    }
    if (wasShown) host.bringUp();
    return chosen;
}

}  // namespace qm
