#include "app/ProgressDisplay.h"

#include "core/Progress.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

namespace qm {

ProgressDisplay::ProgressDisplay(QWidget* box, QGridLayout* grid, std::vector<QWidget*> replaced)
    : stage_(new QLabel(box)), bar_(new QProgressBar(box)), replaced_(std::move(replaced)), grid_(grid)
{
    stage_->setObjectName(QStringLiteral("ProgressStage"));
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    grid->addWidget(stage_, 0, 0, 1, 2);
    grid->addWidget(bar_, 1, 0, 1, 2);
    stage_->hide();
    bar_->hide();
}

void ProgressDisplay::follow(const Progress& progress, std::chrono::steady_clock::duration elapsed)
{
    if (elapsed < showAfter_) return;
    if (!shown_) {
        for (QWidget* w : replaced_) w->hide();
        stage_->setWordWrap(false);
        grid_->addWidget(stage_, 0, 0, 1, 2);
        stage_->show();
        bar_->show();
        shown_ = true;
    }
    const QString stage = QString::fromStdString(progress.stage());
    if (stage_->text() != stage) stage_->setText(stage);
    // A stage that does not count its work shows a bar that only moves.
    const int maximum = progress.measured() ? 1000 : 0;
    if (bar_->maximum() != maximum) bar_->setRange(0, maximum);
    if (maximum) bar_->setValue(int(progress.fraction() * 1000));
}

void ProgressDisplay::finish()
{
    if (!shown_) return;
    bar_->hide();
    shown_ = false;
    showNoteOrLabels();
}

void ProgressDisplay::setNote(const QString& note)
{
    note_ = note;
    if (!shown_) showNoteOrLabels();
}

void ProgressDisplay::showNoteOrLabels()
{
    if (note_.isEmpty()) {
        stage_->hide();
        for (QWidget* w : replaced_) w->show();
        return;
    }
    for (QWidget* w : replaced_) w->hide();
    // The note may be longer than the narrow box is wide: it wraps over the labels' rows, and
    // its whole text is the box's tool tip.
    stage_->setWordWrap(true);
    grid_->addWidget(stage_, 0, 0, int(replaced_.size()), 2);
    stage_->setText(note_);
    stage_->setToolTip(note_);
    stage_->show();
}

}  // namespace qm
