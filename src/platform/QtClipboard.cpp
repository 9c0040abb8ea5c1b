/*
 * Carries bitmaps to and from the system clipboard as QImages and passes Qt's change signal on to
 * onChanged. Without a QGuiApplication the object can still be built, but hears no changes, and
 * its reads and writes throw.
 */
#include "platform/QtClipboard.h"

#include "image/QImageConvert.h"
#include "core/CommandError.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qm {

namespace {

QClipboard& systemClipboard()
{
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                                          : nullptr;
    if (!clipboard) throw CommandError("Cannot open clipboard");
    return *clipboard;
}

}  // namespace

QtClipboard::QtClipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    // The connection has no receiver object that would end it, and the lambda holds `this`, so the
    // destructor has to disconnect it.
    changed_ = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [this] {
        // Looked up at each change, so the handler may be set after construction.
        if (onChanged) onChanged();
    });
}

QtClipboard::~QtClipboard() { QObject::disconnect(changed_); }

void QtClipboard::putBitmap(const Bitmap& bitmap)
{
    QClipboard& clipboard = systemClipboard();
    if (bitmap.empty()) {
        // An image of no pixels cannot be offered; the clipboard is emptied as it would be replaced.
        clipboard.clear();
        return;
    }
    clipboard.setImage(toQImage(bitmap));
}

std::optional<Bitmap> QtClipboard::bitmap()
{
    const QImage image = systemClipboard().image();
    if (image.isNull()) return std::nullopt;
    return fromQImage(image);
}

}  // namespace qm
