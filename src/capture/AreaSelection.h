#pragma once

#include "capture/CaptureHost.h"
#include "capture/RubberBand.h"
#include "image/Bitmap.h"
#include "platform/Screen.h"

#include <optional>

namespace qm {

// Shows a picture of the whole screen and lets the user drag a rectangle on it.
class AreaSelector {
public:
    virtual ~AreaSelector() = default;
    // The rectangle chosen, in the screen picture's pixels; none when the user cancelled.
    virtual std::optional<Rect> select(const Bitmap& screen) = 0;
};

// The rectangle between two corners of a drag, the second one excluded, kept within a screen of
// width x height. Empty (no width or no height) when the drag did not move.
Rect dragRect(BandPoint from, BandPoint to, int width, int height);

// Set Croping to Current Layout where the window cannot learn its own place on the screen: the
// window gets out of the way for the Delay, the screen is grabbed, the user drags the CaptureRect
// on it, and the window comes back. None when the user cancelled. A failed grab brings the
// window back and passes the CommandError on.
std::optional<Rect> SelectCaptureRect(CaptureHost& host, Screen& screen, AreaSelector& selector, int delay);

}  // namespace qm
