#pragma once

#include "platform/Clipboard.h"

namespace qm {

// An in-memory clipboard for tests; `refuse` makes it fail as a clipboard held by another program.
class FakeClipboard : public Clipboard {
public:
    void putBitmap(const Bitmap& bitmap) override;
    std::optional<Bitmap> bitmap() override;

    std::optional<Bitmap> content;
    bool refuse = false;
    int putCount = 0;
};

}  // namespace qm
