#pragma once

#include "platform/FileDialogs.h"

#include <QStringList>

class QWidget;

namespace qm {

// Turns "Label|pattern|Label|pattern" pairs into Qt name filters such as "Bitmaps (*.bmp)".
QStringList qtNameFilters(const std::string& filter);

// The extension a save dialog adds to a typed name without one: that of the chosen Qt name
// filter when it names exactly one ("Bitmaps (*.bmp)" gives "bmp"), else the fallback.
QString defaultSuffixFor(const QString& nameFilter, const QString& fallback);

// Picture open and save dialogs; the open dialog previews the selected picture.
class QtFileDialogs : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    std::optional<std::string> openPicture(const FileDialogRequest& request) override;
    std::optional<SaveDialogAnswer> savePicture(const FileDialogRequest& request) override;

private:
    QWidget* parent_;
};

}  // namespace qm
