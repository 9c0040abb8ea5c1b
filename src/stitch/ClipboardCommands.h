#pragma once

#include "image/Bitmap.h"
#include "platform/Clipboard.h"

namespace qm {

// Ctrl+C: puts the Picture on the clipboard. Nothing happens while the window would pass
// clipboard notices on to another viewer, or while no Picture is shown (before the first join
// and after New): copying nothing would only wipe what the user had copied.
void CopyPictureToClipboard(Clipboard& clipboard, const Bitmap& picture, bool pictureShown, bool nextViewerPresent);

// Ctrl+V: the clipboard's bitmap becomes the Clip at its full size and pixel format. Returns
// whether there is a Clip to present (false for an empty bitmap). Without a bitmap on the
// clipboard the command fails with "Unsupported clipboard format" and the Clip is unchanged.
bool PasteClipFromClipboard(Clipboard& clipboard, Bitmap& clip);

}  // namespace qm
