/*
 * Connects a running scan to the window: simple requests go straight to the form, while progress
 * is shown in a dialog. scanStarted() makes the dialog, scanProgress() updates it and scanEnded()
 * deletes it, so each start needs its end before the next one. The scanning side learns of a
 * cancel by asking cancelRequested().
 */
#include "app/WindowScanHost.h"

#include "app/T_Form1.h"

#include <QProgressDialog>

namespace qm {

WindowScanHost::~WindowScanHost() { delete progress_.data(); }

bool WindowScanHost::quitRequested() const { return form_.exitRequested(); }
void WindowScanHost::hideHelp() { form_.setHelpShown(false); }
void WindowScanHost::hideClip() { form_.setClipShown(false); }
void WindowScanHost::presentClip() { form_.PresentClip(false); }
void WindowScanHost::bringUp() { form_.BringUp(); }

void WindowScanHost::scanStarted(const std::string& device)
{
    cancelled_ = false;
    // Not modal: the window, its keys and Print Screen keep working while the scanner reads.
    auto* dialog = new QProgressDialog(QStringLiteral("Scanning from %1").arg(QString::fromStdString(device)),
                                       QStringLiteral("Cancel"), 0, 0, &form_);
    dialog->setObjectName(QStringLiteral("ScanProgress"));
    dialog->setWindowTitle(QStringLiteral("Scanning"));
    dialog->setWindowModality(Qt::NonModal);
    // Otherwise the dialog would reset and hide itself on reaching its maximum; it has to stay
    // until scanEnded().
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setMinimumDuration(0);
    dialog->show();
    progress_ = dialog;
}

void WindowScanHost::scanProgress(long long rowsRead, long long rowsExpected)
{
    if (!progress_) return;
    // Rows as the bar's unit; a device that does not know the height shows a busy bar.
    const int total = int(std::min<long long>(rowsExpected, INT_MAX));
    progress_->setMaximum(total);
    // Capped at the maximum: 1200 rows read of 1000 expected sets 1000, while the label still says
    // 1200.
    progress_->setValue(total > 0 ? int(std::min<long long>(rowsRead, total)) : 0);
    progress_->setLabelText(rowsExpected > 0 ? QStringLiteral("%1 of %2 rows read").arg(rowsRead).arg(rowsExpected)
                                             : QStringLiteral("%1 rows read").arg(rowsRead));
}

bool WindowScanHost::cancelRequested() const { return cancelled_ || (progress_ && progress_->wasCanceled()); }

void WindowScanHost::scanEnded()
{
    delete progress_.data();
    cancelled_ = false;
}

}  // namespace qm
