#pragma once

#include <QString>

#include <chrono>
#include <vector>

class QGridLayout;
class QLabel;
class QProgressBar;
class QWidget;

namespace qm {

class Progress;

// Shows the stage and progress of long work in the window's Status box, in place of the
// size labels, once the work has run for a while: short commands never flicker a bar. Between
// pieces of work it may show a note there instead (what a search or a capture found).
class ProgressDisplay {
public:
    static constexpr std::chrono::milliseconds DefaultShowAfter{500};

    // The stage label goes in the grid's first row and the bar in its second, spanning both
    // columns; the replaced widgets are hidden while they show.
    ProgressDisplay(QWidget* box, QGridLayout* grid, std::vector<QWidget*> replaced);

    // Shows how far the work has come, once it has run for showAfter().
    void follow(const Progress& progress, std::chrono::steady_clock::duration elapsed);
    // The work ended: the note, if any, or else the size labels come back.
    void finish();
    // Shows the note in place of the size labels while no work shows; empty: the labels again.
    void setNote(const QString& note);
    QString note() const { return note_; }

    bool shown() const { return shown_; }
    std::chrono::milliseconds showAfter() const { return showAfter_; }
    void setShowAfter(std::chrono::milliseconds delay) { showAfter_ = delay; }
    QProgressBar* bar() const { return bar_; }
    QLabel* stageLabel() const { return stage_; }

private:
    QLabel* stage_;
    QProgressBar* bar_;
    std::vector<QWidget*> replaced_;
    std::chrono::milliseconds showAfter_ = DefaultShowAfter;
    bool shown_ = false;
    QString note_;
    QGridLayout* grid_;
    void showNoteOrLabels();
};

}  // namespace qm
