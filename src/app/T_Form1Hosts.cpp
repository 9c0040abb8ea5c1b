// The window's side of the commands' host interfaces: each one forwards to a control.
#include "app/T_Form1.h"

#include "capture/CaptureCommand.h"
#include "platform/Screen.h"
#include "stitch/PictureStatus.h"
#include "stitch/StitchCommands.h"

#include <QCheckBox>
#include <climits>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimer>

namespace qm {

void T_Form1::processEventsUntil(Clock::time_point deadline)
{
    // Keeps the window's events running until the deadline, without spinning.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline that has passed returns at once, with no events handled. The count is rounded up,
    // so 0.2 ms left becomes a 1 ms timer; rounded down it would be 0 and the wait would be
    // skipped.
    if (left <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
    loop.exec();
}

void T_Form1::processEvents()
{
    QCoreApplication::processEvents();
    showProgress();
}

void T_Form1::runLong(const std::string& activity, const std::function<void(Progress&)>& work)
{
    Progress progress;
    // Once an exit is requested, later work starts already cancelled: cancelLongWork reaches only
    // the Progress that is current when it is called, not one made afterwards.
    if (exitRequested_) progress.cancel();
    // A command's steps (reducing, then writing) show as one piece of work: the bar appears
    // once the command has run for a while, and guarded() takes it away when the command ends.
    if (!longWorkStarted_) longWorkStarted_ = Clock::now();
    const BusyState::Scope busy(busy_, activity);
    // Calls can nest, because events handled during the work may start more of it. The outer
    // Progress is kept here and put back at the end, so that cancelling applies to the innermost
    // running work.
    Progress* const outer = longWork_;
    longWork_ = &progress;
    watched_.push_back(&progress);
    // Declared after progress, so it runs before progress is destroyed, also when the work throws.
    // Otherwise watched_ and longWork_ would be left pointing at a dead local.
    const auto restore = qScopeGuard([&] {
        watched_.pop_back();
        longWork_ = outer;
    });
    // Events every 10 ms keep the window repainting well within what the eye notices.
    runInBackground([&] { work(progress); },
                    [&] {
                        QCoreApplication::processEvents();
                        showProgress();
                    },
                    std::chrono::milliseconds(10));
}

void T_Form1::endLongWork()
{
    // While an outer piece of work is still watched, the bar and its start time stay; only the end
    // of the outermost one clears them.
    if (!watched_.empty()) return;
    progressDisplay_->finish();
    longWorkStarted_.reset();
}

// Keeps the address, not a copy, so the Progress must live until unwatch. Unlike runLong it leaves
// longWork_ alone, so cancelLongWork does not reach this Progress.
void T_Form1::watch(const Progress& progress)
{
    if (!longWorkStarted_) longWorkStarted_ = Clock::now();
    watched_.push_back(&progress);
}

// Takes off the newest entry whatever the argument, so calls to watch and unwatch must pair up
// like brackets, also with any runLong between them.
void T_Form1::unwatch(const Progress&)
{
    watched_.pop_back();
    endLongWork();
    showProgress();  // the work around it, if any, shows again
}

void T_Form1::showProgress()
{
    // The start time can be read without a check: runLong and watch both set it before adding an
    // entry, and endLongWork resets it only when no entry is left.
    if (!watched_.empty()) progressDisplay_->follow(*watched_.back(), Clock::now() - *longWorkStarted_);
}

void T_Form1::cancelLongWork()
{
    if (longWork_) longWork_->cancel();
}

void T_Form1::hideHelp() { setHelpShown(false); }

void T_Form1::showNotice(const std::string& notice)
{
    progressDisplay_->setNote(QString::fromStdString(notice));
    // Clearing a notice frees the note, so the hint about the switched-off search can take its
    // place if it still applies.
    if (notice.empty()) showAutoSearchState();
}

void T_Form1::screenUnchanged()
{
    ShowStatus(ScreenUnchangedNotice);
    showNotice(ScreenUnchangedNotice);
}

void T_Form1::showAutoSearchState()
{
    const bool searchOff = AutoC->isChecked() && AErrors->value() <= 0;
    static const QString off = QStringLiteral("Auto: search off while Auto Errors is 0");
    AutoC->setToolTip(searchOff ? off : QStringLiteral("Capture & Stitch in background"));
    // The hint and the notices share one note. The hint goes only into an empty note and is
    // removed only if the text is still its own, so a notice is neither overwritten nor erased
    // here.
    if (searchOff && progressDisplay_->note().isEmpty()) progressDisplay_->setNote(off);
    if (!searchOff && progressDisplay_->note() == off) progressDisplay_->setNote({});
}

void T_Form1::pictureMoved(int dx, int dy)
{
    // The view keeps showing the same content: its range grows first, so the scroll position
    // can follow.
    view_->setContentSize(picture_.width() + clip_.width(), picture_.height() + clip_.height());
    // The sum is made in 64 bits and capped: a scroll position of 2147483000 moved by 1000 would
    // overflow an int, and ends at INT_MAX instead.
    view_->setScroll(int(std::min<std::int64_t>(std::int64_t(view_->scrollX()) + dx, INT_MAX)),
                     int(std::min<std::int64_t>(std::int64_t(view_->scrollY()) + dy, INT_MAX)));
}

void T_Form1::setHelpShown(bool shown) { view_->setHelpShown(shown); }

void T_Form1::setSizeLabels(const std::string& width, const std::string& height, const std::string& area)
{
    WInfo->setText(QString::fromStdString(width));
    HInfo->setText(QString::fromStdString(height));
    KInfo->setText(QString::fromStdString(area));
}

void T_Form1::showPictureSize(int width, int height)
{
    const SizeLabels labels = sizeLabelsFor(width, height);
    setSizeLabels(labels.width, labels.height, labels.area);
}

// cropMark_ holds the state and the view only gets a copy, so code that changes cropMark_ must
// call this afterwards or the view keeps showing the old mark.
void T_Form1::showCropMarkState()
{
    view_->setCropMark(ReadCropRect(cropMark_));
    view_->setCropMarkVisible(cropMark_.visible);
}

void T_Form1::resetCropMark(int pictureWidth, int pictureHeight)
{
    cropMark_.coverPicture(pictureWidth, pictureHeight);
    showCropMarkState();
}

void T_Form1::unsetCropMark()
{
    cropMark_.set = false;
    cropMark_.visible = false;
    showCropMarkState();
}

void T_Form1::cropMarkChanged(const CropMark& mark)
{
    cropMark_ = mark;
    showCropMarkState();
}

void T_Form1::showCropMark()
{
    cropMark_.visible = true;
    showCropMarkState();
}

void T_Form1::pictureChanged()
{
    // Cropped, turned or reduced: where the Clips lie in it is no longer known.
    coverage_.forget();
    view_->viewport()->update();
}
void T_Form1::clipChanged() { view_->viewport()->update(); }

void T_Form1::refreshPictureStatus() { RefreshPictureStatus(picture_, *this); }

void T_Form1::endPictureEditing()
{
    pictureMenuEnabled_ = false;
    unsetCropMark();
}

CaptureState T_Form1::captureState()
{
    return {*this, services_.screen, services_.clipboard, clip_, screenImage_, paletteBuffer_, &lastJoined_};
}

CaptureSettings T_Form1::captureSettings() const
{
    CaptureSettings s;
    s.captureRect = settings_.captureRect;
    s.captureType = settings_.captureType;
    s.delay = Delay->value();
    s.popUp = PopupC->isChecked();
    s.autoStitch = AutoC->isChecked();
    s.paletteDevice = paletteDevice_;
    s.displayColorCount = displayColorCount(services_.screen);
    s.joinCount = joinCount_;
    s.clipFormat = clipFormat();
    return s;
}

StitchData T_Form1::stitchData()
{
    return {picture_, clip_, counters_, settings_.layout, joinCount_, pictureUnsaved_, clipAvailable_, busy_,
            &coverage_, &lastJoined_};
}

// The palette goes along as a pointer to the window's own entries, so the result must not outlive
// the window; the Auto and Auto Errors values are read from the controls at the time of the call.
StitchSettings T_Form1::stitchSettings() const
{
    StitchSettings s;
    s.autoC = AutoC->isChecked();
    s.aErrors = AErrors->value();
    s.paletteDevice = paletteDevice_;
    s.paletteBuffer = &paletteBuffer_.entries;
    s.wideSearch = settings_.wideSearch;
    return s;
}

}  // namespace qm
