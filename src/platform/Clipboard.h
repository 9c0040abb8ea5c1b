#pragma once

#include "image/Bitmap.h"

#include <functional>
#include <optional>

namespace qm {

// The system clipboard. Failures raise CommandError("Cannot open clipboard").
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's content with the bitmap (and its palette, if any).
    virtual void putBitmap(const Bitmap& bitmap) = 0;
    // The clipboard's bitmap; nullopt when it holds none.
    virtual std::optional<Bitmap> bitmap() = 0;
    // Called on every change of the clipboard's content, our own writes included.
    std::function<void()> onChanged;
};

}  // namespace qm
