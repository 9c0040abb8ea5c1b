#include "files/ClipboardIntake.h"

#include "image/AreaCut.h"

namespace qm {

Bitmap cutCaptureRect(const Bitmap& screen, const Rect& captureRect, const Bitmap* keepFormatOf)
{
    const Bitmap& formatSource = keepFormatOf ? *keepFormatOf : screen;
    Bitmap clip(0, 0, formatSource.format(), formatSource.palette());
    // Screen image pixel (x, y) is screen pixel (x, y); the sides follow the capture's rule, so
    // no CaptureRect a settings file holds overflows or asks for more than the largest screen.
    cutArea(screen, captureRect, clip, White);
    return clip;
}

void WMDrawClipboard(std::optional<Bitmap> clipboardBitmap, ClipboardIntakeState& state, ClipboardIntakeHost& host)
{
    if (!clipboardBitmap || clipboardBitmap->empty()) return;
    state.Clip = cutCaptureRect(*clipboardBitmap, state.CaptureRect, state.JoinCount == 0 ? nullptr : &state.Clip);
    clipboardBitmap.reset();
    if (state.PopUp) host.BringUp();
    host.HideHelp();
    host.PresentClip(true);
    host.EndPictureEditing();
}

}  // namespace qm
