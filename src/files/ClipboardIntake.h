#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <optional>

namespace qm {

// What the clipboard intake needs of the window while it runs.
class ClipboardIntakeHost {
public:
    virtual ~ClipboardIntakeHost() = default;
    virtual void BringUp() = 0;
    virtual void HideHelp() = 0;  // the keyboard help gives way to the Clip
    virtual void PresentClip(bool scrollToClip) = 0;
    // FIMenu no longer pops up by itself; the crop mark is unset and hidden.
    virtual void EndPictureEditing() = 0;
};

// The window state the intake reads and changes.
struct ClipboardIntakeState {
    Bitmap& Clip;                // replaced by the cut-out
    const Rect& CaptureRect;     // the part of the screen image that becomes the Clip
    std::int32_t JoinCount = 0;  // 0: the Clip takes the clipboard bitmap's pixel format
    bool PopUp = true;           // the PopupC check box
};

// The Clip cut out of a screen image: the CaptureRect's size (sides as areaSide gives them),
// with the screen image's pixel format and palette (keepFormatOf == nullptr) or those of
// keepFormatOf. Where the rectangle reaches beyond the screen image the Clip is white.
Bitmap cutCaptureRect(const Bitmap& screen, const Rect& captureRect, const Bitmap* keepFormatOf);

// The clipboard-change notice, for CaptureType 2: a new clipboard bitmap is taken as an image
// of the whole screen, the CaptureRect is cut out of it as the Clip, and the Clip is shown as a
// captured one is: the help gives way and the view scrolls to it. Nothing happens when the
// clipboard holds no bitmap. The Clip is never joined here. On X11 there is no viewer chain to
// pass the notice on to.
void WMDrawClipboard(std::optional<Bitmap> clipboardBitmap, ClipboardIntakeState& state, ClipboardIntakeHost& host);

}  // namespace qm
