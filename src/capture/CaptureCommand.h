#pragma once

#include "capture/CaptureHost.h"
#include "capture/PaletteBuffer.h"
#include "image/Bitmap.h"
#include "platform/Clipboard.h"
#include "platform/Screen.h"

#include <cstdint>

namespace qm {

inline constexpr int PrintScreenHotKeyId = 101;
inline constexpr int MinDelay = 1;
inline constexpr int MaxDelay = 10000;

// The window's state a capture works on; the capture writes the Clip, the screen image and
// (on palette displays) the palette buffer.
struct CaptureState {
    CaptureHost& host;
    Screen& screen;
    Clipboard& clipboard;
    Bitmap& clip;
    Bitmap& screenImage;
    PaletteBuffer& paletteBuffer;
    // The Clip joined last, if any: a capture equal to it shows that the screen did not move.
    const Bitmap* lastJoined = nullptr;
};

inline constexpr const char* ScreenUnchangedNotice = "The screen has not changed since the last capture";

// The settings and display facts a capture reads.
struct CaptureSettings {
    Rect captureRect;
    int captureType = 1;
    int delay = 250;            // milliseconds
    bool popUp = true;
    bool autoStitch = false;    // Auto: the hot key also stitches
    bool paletteDevice = false;
    std::uint64_t displayColorCount = std::uint64_t(1) << 24;
    std::int32_t joinCount = 0;
    // The pixel format the program chose for the display's pixels (the display's own with
    // Use DDB): every captured Clip has it, whatever a loaded or pasted picture left behind.
    PixelFormat clipFormat = PixelFormat::Bit24;
};

// Whether a capture with these settings also takes the display's system palette.
inline bool capturesSystemPalette(const CaptureSettings& settings)
{
    return settings.displayColorCount <= 256 && settings.joinCount > 0;
}

// Lets the screen redraw after the window went away: handles events until Delay milliseconds
// (1 to 10000) have passed; false at once when Exit was chosen meanwhile.
bool waitForRedraw(CaptureHost& host, int delay);

// The grab of a capture, into the state's Clip: hides the window for the Delay where it is
// shown, grabs the screen, cuts the Clip in the settings' clipFormat and brings the window back
// (where it was shown, or with PopUp). Exit during the Delay ends it at once: false, nothing
// grabbed and the window left hidden.
bool GrabClip(const CaptureState& state, const CaptureSettings& settings);
// The rest of a capture, for the Clip just grabbed: puts it on the clipboard and presents it.
// Returns whether it equals the Clip joined last (the host is told so); a clipboard that refuses
// the Clip ends the command with its CommandError before the Clip is presented.
bool PresentGrabbedClip(const CaptureState& state, const CaptureSettings& settings);

// Captures the CaptureRect as the new Clip: hides the window for the Delay, grabs the screen,
// cuts the Clip in the settings' clipFormat, brings the window back, puts the Clip on the clipboard and presents it.
// A clipboard that refuses the Clip ends the command with its CommandError after the window
// came back; the Clip is then not presented. Exit during the Delay ends the capture at once:
// nothing is grabbed and the window stays hidden. A Clip equal to the one joined last is
// presented all the same, with the host told that the screen has not changed; the result is
// true then.
bool CaptureClick(const CaptureState& state, const CaptureSettings& settings);

// The Print Screen key: a capture, and with Auto ticked the stitch of the new Clip, unless the
// screen has not changed since the Clip joined last. Other ids are not ours and are ignored.
void HotKeyPressed(int id, const CaptureState& state, const CaptureSettings& settings);
// A Print Screen press whose Clip was grabbed when the key was pressed, while the program was
// busy: the Clip in the state is presented as a capture's is (with PopUp the window comes up
// now), and with Auto ticked stitched, unless it equals the Clip joined last.
void JoinGrabbedClip(const CaptureState& state, const CaptureSettings& settings);

}  // namespace qm
