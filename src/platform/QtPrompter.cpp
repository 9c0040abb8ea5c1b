/*
 * Shows questions and messages as modal QMessageBoxes, each built on the stack over the current
 * parent. Both calls block in exec() until the box is closed, while Qt goes on handling events.
 * ask() reduces the pressed button to a bool.
 */
#include "platform/QtPrompter.h"

#include <QMessageBox>

namespace qm {

namespace {

QMessageBox::Icon toQt(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::None: break;
    }
    // Reached for None; the switch has no default, so compilers can warn about an icon left out.
    return QMessageBox::NoIcon;
}

}  // namespace

bool QtPrompter::ask(const std::string& caption, const std::string& text, BoxIcon icon, BoxButtons buttons)
{
    QMessageBox box(toQt(icon), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::NoButton,
                    parent_);
    // The button that counts as agreement; only the YesNo case has to change it.
    QMessageBox::StandardButton yes = QMessageBox::Ok;
    switch (buttons) {
    case BoxButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        yes = QMessageBox::Yes;
        break;
    case BoxButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case BoxButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    }
    return box.exec() == yes;
}

void QtPrompter::tell(const std::string& caption, const std::string& text, BoxIcon icon)
{
    QMessageBox box(toQt(icon), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, parent_);
    box.exec();
}

}  // namespace qm
