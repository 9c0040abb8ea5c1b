#include "capture/CaptureCommand.h"

#include "capture/CaptureType.h"
#include "capture/ScreenCopy.h"

#include <algorithm>

namespace qm {

// False when the program is ending: Exit during the wait needs no grab and no window.
bool waitForRedraw(CaptureHost& host, int delay)
{
    const auto deadline = host.now() + std::chrono::milliseconds(std::clamp(delay, MinDelay, MaxDelay));
    while (host.now() < deadline) {
        if (host.exiting()) return false;
        host.processEventsUntil(deadline);
    }
    return !host.exiting();
}

namespace {

void grabScreen(const CaptureState& state, GrabMethod method)
{
    if (method == GrabMethod::DesktopWindow) {
        GrabDesktop(state.screen, state.screenImage);
        return;
    }
    // A fresh bitmap replaces the screen image; it reuses the old one's storage, which a
    // full-screen grab overwrites anyway.
    Bitmap fresh = std::move(state.screenImage);
    if (fresh.format() != PixelFormat::Device) fresh = Bitmap(0, 0, PixelFormat::Device);
    fresh.setPalette({});
    CopyScreenArea(state.screen, 0, 0, state.screen.width(), state.screen.height(), fresh);
    state.screenImage = std::move(fresh);
}

// The Clip takes the program's own pixel format before the screen is copied into it, so a
// format left by a loaded or pasted picture (a GIF's 8 bits) never reduces the new pixels. On
// palette displays the Clip of CaptureType 0 and 1 gets the system palette the program keeps.
void prepareClip(const CaptureState& state, const CaptureSettings& settings, const CaptureTypeInfo& type)
{
    std::vector<Color> palette;
    if (settings.paletteDevice && settings.displayColorCount <= 256 && type.systemPaletteClip)
        palette = state.paletteBuffer.entries;
    state.clip.renew(settings.clipFormat, std::move(palette));
}

}  // namespace

bool GrabClip(const CaptureState& state, const CaptureSettings& settings)
{
    CaptureHost& host = state.host;
    const CaptureTypeInfo type = captureTypeInfo(settings.captureType);

    const bool wasShown = host.windowShown();
    if (wasShown) {
        host.hideWindow();
        if (!waitForRedraw(host, settings.delay)) return false;
    }
    const bool bringBack = settings.popUp || wasShown;
    try {
        if (capturesSystemPalette(settings)) CaptureSystemPalette(state.screen, state.paletteBuffer);
        grabScreen(state, type.grab);
        prepareClip(state, settings, type);
        CutClip(state.screenImage, settings.captureRect, state.clip);
    } catch (...) {
        // Out of memory for the screen image or the Clip: the window must not stay hidden.
        if (bringBack) host.bringUp();
        throw;
    }
    if (bringBack) host.bringUp();
    return true;
}

bool PresentGrabbedClip(const CaptureState& state, const CaptureSettings& settings)
{
    CaptureHost& host = state.host;
    state.clipboard.putBitmap(state.clip);
    host.presentClip();
    host.endPictureEditing();
    const bool unchanged = settings.joinCount > 0 && state.lastJoined && state.clip.samePixels(*state.lastJoined);
    if (unchanged) host.screenUnchanged();
    return unchanged;
}

bool CaptureClick(const CaptureState& state, const CaptureSettings& settings)
{
    state.host.hideHelp();
    return GrabClip(state, settings) && PresentGrabbedClip(state, settings);
}

namespace {

void stitchUnlessUnchanged(const CaptureState& state, const CaptureSettings& settings, bool unchanged)
{
    if (settings.autoStitch && !unchanged && !state.host.exiting()) state.host.stitch();
}

}  // namespace

void HotKeyPressed(int id, const CaptureState& state, const CaptureSettings& settings)
{
    if (id != PrintScreenHotKeyId) return;
    stitchUnlessUnchanged(state, settings, CaptureClick(state, settings));
}

void JoinGrabbedClip(const CaptureState& state, const CaptureSettings& settings)
{
    state.host.hideHelp();
    if (settings.popUp) state.host.bringUp();
    stitchUnlessUnchanged(state, settings, PresentGrabbedClip(state, settings));
}

}  // namespace qm
