#pragma once

#include "platform/Clipboard.h"

#include <QMetaObject>

namespace qm {

// The system clipboard through Qt. Bitmaps travel as images; a clipboard without one
// (text, nothing at all) reads as nullopt.
class QtClipboard : public Clipboard {
public:
    QtClipboard();
    ~QtClipboard() override;
    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

    void putBitmap(const Bitmap& bitmap) override;
    std::optional<Bitmap> bitmap() override;

private:
    QMetaObject::Connection changed_;
};

}  // namespace qm
