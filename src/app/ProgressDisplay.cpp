/*
 * Swaps a stage label and a bar into the grid in place of other widgets while work runs long. The
 * caller reports through follow() as the work goes on and calls finish() at its end; shown_ keeps
 * the swap and its undoing to once per run.
 */
#include "app/ProgressDisplay.h"

#include "core/Progress.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

namespace qm {

ProgressDisplay::ProgressDisplay(QWidget* box, QGridLayout* grid, std::vector<QWidget*> replaced)
    : stage_(new QLabel(box)), bar_(new QProgressBar(box)), replaced_(std::move(replaced))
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
        stage_->show();
        bar_->show();
        shown_ = true;
    }
    const QString stage = QString::fromStdString(progress.stage());
    if (stage_->text() != stage) stage_->setText(stage);
    // A stage that does not count its work shows a bar that only moves.
    const int maximum = progress.measured() ? 1000 : 0;
    // Qt draws a range of 0 to 0 as a busy bar without a value. In the measured case a fraction of
    // 0.25 sets the value 250.
    if (bar_->maximum() != maximum) bar_->setRange(0, maximum);
    if (maximum) bar_->setValue(int(progress.fraction() * 1000));
}

void ProgressDisplay::finish()
{
    if (!shown_) return;
    stage_->hide();
    bar_->hide();
    for (QWidget* w : replaced_) w->show();
    shown_ = false;
}

}  // namespace qm
