/*
 * Holds the clipboard's bitmap in memory and counts accepted writes; a refused call throws before
 * it changes anything.
 */
#include "platform/FakeClipboard.h"

#include "core/CommandError.h"

namespace qm {

void FakeClipboard::putBitmap(const Bitmap& bitmap)
{
    if (refuse) throw CommandError("Cannot open clipboard");
    ++putCount;
    content = bitmap;
    // Told last, so a listener that calls bitmap() gets the new picture.
    if (onChanged) onChanged();
}

std::optional<Bitmap> FakeClipboard::bitmap()
{
    if (refuse) throw CommandError("Cannot open clipboard");
    return content;
}

}  // namespace qm
