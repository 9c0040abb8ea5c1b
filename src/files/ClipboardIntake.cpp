#include "files/ClipboardIntake.h"

namespace qm {

Bitmap cutCaptureRect(const Bitmap& screen, const Rect& captureRect, const Bitmap* keepFormatOf)
{
    const Bitmap& formatSource = keepFormatOf ? *keepFormatOf : screen;
    Bitmap clip(captureRect.width(), captureRect.height(), formatSource.format(), formatSource.palette());
    // Screen image pixel (x, y) is screen pixel (x, y).
    clip.copyRect(screen, captureRect, 0, 0);
    return clip;
}

void WMDrawClipboard(std::optional<Bitmap> clipboardBitmap, ClipboardIntakeState& state, ClipboardIntakeHost& host)
{
    if (!clipboardBitmap || clipboardBitmap->empty()) return;
    state.Clip = cutCaptureRect(*clipboardBitmap, state.CaptureRect, state.JoinCount == 0 ? nullptr : &state.Clip);
    clipboardBitmap.reset();
    if (state.PopUp) host.BringUp();
    host.PresentClip(false);
    host.EndPictureEditing();
}

}  // namespace qm
