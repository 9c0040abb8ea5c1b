/*
 * Sends the shown Picture to the clipboard and takes a clipboard bitmap as the new Clip.
 */
#include "stitch/ClipboardCommands.h"

#include "core/CommandError.h"

namespace qm {

void CopyPictureToClipboard(Clipboard& clipboard, const Bitmap& picture, bool pictureShown, bool nextViewerPresent)
{
    if (nextViewerPresent || !pictureShown || picture.empty()) return;
    clipboard.putBitmap(picture);
}

bool PasteClipFromClipboard(Clipboard& clipboard, Bitmap& clip)
{
    std::optional<Bitmap> pasted = clipboard.bitmap();
    if (!pasted) throw CommandError("Unsupported clipboard format");
    // Even an empty bitmap replaces the Clip; only the return value tells the caller.
    clip = std::move(*pasted);
    return !clip.empty();
}

}  // namespace qm
