#pragma once

#include "capture/AreaSelection.h"

#include <QImage>
#include <QWidget>

class QEventLoop;
class QPainter;

namespace qm {

// The full-screen window on which the user drags the capture rectangle over a picture of the
// screen: Escape cancels, Return or letting the button go takes the rectangle, and the size is
// shown while dragging. For desktops where the main window cannot learn its own place.
class SelectionWindow : public QWidget, public AreaSelector {
    Q_OBJECT
public:
    explicit SelectionWindow(QWidget* parent = nullptr);

    // Shows the screen picture full screen and returns once the user took a rectangle or cancelled.
    std::optional<Rect> select(const Bitmap& screen) override;

    // What the window shows beside the rectangle while dragging ("200 x 150"); empty otherwise.
    QString sizeText() const;
    // What the window says at its top until the drag begins; empty while dragging.
    QString hintText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    BandPoint toScreen(QPointF position) const;  // window position to screen picture pixel
    Rect selection() const;
    void paintHint(QPainter& p);
    void finish(std::optional<Rect> result);

    QImage picture_;
    bool dragging_ = false;
    BandPoint from_, to_;
    std::optional<Rect> result_;
    QEventLoop* loop_ = nullptr;
};

}  // namespace qm
