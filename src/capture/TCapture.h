#pragma once

#include "capture/RubberBand.h"
#include "image/Bitmap.h"

#include <QWidget>

namespace qm {

class Screen;

// An image control that fills its own picture with a copy of the screen and lets the user
// drag a rubber band over it.
class TCapture : public QWidget {
    Q_OBJECT
public:
    TCapture(Screen& screen, QWidget* owner = nullptr);

    // Hide the control's parent while grabbing, so it never shows in its own picture.
    bool HideMyself = true;

    void Loaded();       // sizes the control to the screen
    void GrabDesktop();  // the whole screen into picture()

    Bitmap& picture() { return picture_; }
    const Bitmap& picture() const { return picture_; }
    const RubberBand& band() const { return band_; }
    BandPoint pressPoint() const { return band_.pressPoint(); }
    BandPoint releasePoint() const { return band_.releasePoint(); }
    Rect screenRect() const { return screenRect_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Screen& screen_;
    Bitmap picture_{0, 0, PixelFormat::Device};
    Rect screenRect_;
    RubberBand band_;
};

}  // namespace qm
