/*
 * Lets the user drag a rectangle over a picture of the screen and returns it in that picture's
 * pixels. select() waits in an event loop of its own, and the mouse, key and close handlers run
 * inside it. They end it through finish(), which stores the result that select() then returns.
 * Both ends of the drag are kept in picture pixels, so painting scales them back to the window.
 */
#include "app/SelectionWindow.h"

#include "image/QImageConvert.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qm {

SelectionWindow::SelectionWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SelectionWindow"));
    setWindowTitle(QStringLiteral("Quiltmark: drag the capture rectangle"));
    setCursor(Qt::CrossCursor);
    setMouseTracking(false);
}

std::optional<Rect> SelectionWindow::select(const Bitmap& screen)
{
    picture_ = toQImage(screen);
    // The same window can serve several calls, so the last drag and its result are cleared before
    // it shows.
    dragging_ = false;
    from_ = to_ = {};
    result_.reset();
    QEventLoop loop;
    loop_ = &loop;
    showFullScreen();
    raise();
    activateWindow();
    loop.exec();
    // The loop lives on this call's stack; with the pointer cleared, a close that comes later
    // finds nothing to quit.
    loop_ = nullptr;
    hide();
    picture_ = QImage();
    return result_;
}

QString SelectionWindow::sizeText() const
{
    if (!dragging_) return {};
    const Rect r = selection();
    return QStringLiteral("%1 x %2").arg(r.width()).arg(r.height());
}

QString SelectionWindow::hintText() const
{
    if (dragging_) return {};
    return QStringLiteral("Drag the capture rectangle. Escape cancels, Return takes it.");
}

void SelectionWindow::paintHint(QPainter& p)
{
    const QString text = hintText();
    if (text.isEmpty()) return;
    const QRectF label = p.fontMetrics().boundingRect(text).adjusted(-8, -4, 8, 4);
    const QRectF box(QPointF((width() - label.width()) / 2, 12), label.size());
    p.fillRect(box, QColor(0, 0, 0, 180));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
}

// With a picture 3000 pixels wide in a window 1500 wide, sx is 2 and position 100.3 becomes pixel
// 201. Nothing is clamped here; selection() hands the picture's size to dragRect().
BandPoint SelectionWindow::toScreen(QPointF position) const
{
    // The picture fills the window: scale where the window's pixels are not the screen's.
    const double sx = width() > 0 ? double(picture_.width()) / width() : 1.0;
    const double sy = height() > 0 ? double(picture_.height()) / height() : 1.0;
    return {int(std::lround(position.x() * sx)), int(std::lround(position.y() * sy))};
}

Rect SelectionWindow::selection() const { return dragRect(from_, to_, picture_.width(), picture_.height()); }

void SelectionWindow::finish(std::optional<Rect> result)
{
    dragging_ = false;
    result_ = result;
    // quit() lets exec() return only after the current handler is done, so code after finish()
    // still runs.
    if (loop_) loop_->quit();
}

void SelectionWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(rect(), picture_);
    if (!dragging_) {
        paintHint(p);
        return;
    }
    const Rect r = selection();
    const double sx = picture_.width() > 0 ? double(width()) / picture_.width() : 1.0;
    const double sy = picture_.height() > 0 ? double(height()) / picture_.height() : 1.0;
    // This is the reverse of toScreen(): in the same example a left edge at pixel 200 is painted
    // at 100.
    const QRectF band(r.left * sx, r.top * sy, r.width() * sx, r.height() * sy);
    // Dim what lies outside the rectangle, so the rectangle stands out on any picture.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    QPainterPath inside;
    inside.addRect(band);
    p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 100));
    p.setPen(QPen(Qt::white, 1, Qt::DashLine));
    p.drawRect(band.adjusted(0, 0, -1, -1));
    const QString text = sizeText();
    const QRectF label = p.fontMetrics().boundingRect(text).adjusted(-4, -2, 4, 2);
    QPointF at = band.bottomRight() + QPointF(6, 6);
    // A label that would pass the window's edge moves inside the band's corner. In a window 1000
    // wide, a band ending at 960 and a label 60 wide would reach 1026, so the label starts at 894.
    if (at.x() + label.width() > width()) at.setX(band.right() - label.width() - 6);
    if (at.y() + label.height() > height()) at.setY(band.bottom() - label.height() - 6);
    const QRectF box(at, label.size());
    p.fillRect(box, QColor(0, 0, 0, 180));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
}

void SelectionWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    from_ = to_ = toScreen(event->position());
    update();
}

void SelectionWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) return;
    to_ = toScreen(event->position());
    update();
}

void SelectionWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of another button does not end the drag.
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    to_ = toScreen(event->position());
    const Rect r = selection();
    // A click without a drag selects nothing: the user may try again.
    if (r.width() > 0 && r.height() > 0)
        finish(r);
    else
        dragging_ = false;
    update();
}

void SelectionWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape: finish(std::nullopt); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const Rect r = selection();
        // Return without a drag, or with an empty rectangle, ends the selection as a cancel, while
        // an empty mouse release keeps the window open.
        finish(dragging_ && r.width() > 0 && r.height() > 0 ? std::optional<Rect>(r) : std::nullopt);
        break;
    }
    default: QWidget::keyPressEvent(event);
    }
}

void SelectionWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window counts as a cancel and ends the wait in select().
    finish(std::nullopt);
    QWidget::closeEvent(event);
}

}  // namespace qm
