#pragma once

#include <chrono>

namespace qm {

// What the capture command needs the main window to do while it runs.
class CaptureHost {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~CaptureHost() = default;
    virtual void hideHelp() = 0;            // the keyboard help gives way to the Clip
    virtual bool windowShown() const = 0;
    virtual void hideWindow() = 0;
    virtual Clock::time_point now() const = 0;
    // Handles the pending events (keys, menus, the hot key, a nested capture), waiting for new
    // ones no later than the deadline. Returning early is fine: the caller checks the clock again.
    virtual void processEventsUntil(Clock::time_point deadline) = 0;
    // Exit was chosen (possibly during the wait): a capture still waiting ends at once.
    virtual bool exiting() const = 0;
    virtual void bringUp() = 0;             // BringUp
    virtual void presentClip() = 0;         // PresentClip, scrolling the view to the Clip
    virtual void endPictureEditing() = 0;   // Picture menu no longer pops up; crop mark off and hidden
    virtual void stitch() = 0;              // StitchBClick
    // The new Clip equals the one joined last: the caption and the Status box say so.
    virtual void screenUnchanged() = 0;
};

}  // namespace qm
