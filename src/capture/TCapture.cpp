/*
 * Shows a grabbed desktop in a widget with the drag bands over it. GrabDesktop fills picture_, the
 * mouse handlers pass widget coordinates to band_ and ask for a repaint, and paintEvent paints
 * both onto the widget, not into picture_, so the bands stay out of the image.
 */
#include "capture/TCapture.h"

#include "capture/ScreenCopy.h"
#include "image/QImageConvert.h"
#include "platform/Screen.h"

#include <QMouseEvent>
#include <QPainter>

namespace qm {

TCapture::TCapture(Screen& screen, QWidget* owner) : QWidget(owner), screen_(screen) {}

void TCapture::Loaded() { resize(screen_.width(), screen_.height()); }

void TCapture::GrabDesktop()
{
    QWidget* parent = parentWidget();
    // Visibility is noted before hiding, so a parent that was already hidden is not shown
    // afterwards.
    const bool hideParent = HideMyself && parent && parent->isVisible();
    if (hideParent) parent->hide();
    screenRect_ = {0, 0, screen_.width(), screen_.height()};
    resize(screenRect_.width(), screenRect_.height());
    try {
        // The qm:: prefix picks the free function; the bare name would find this member, which
        // takes no arguments.
        qm::GrabDesktop(screen_, picture_);
    } catch (...) {
        if (hideParent) parent->show();
        throw;
    }
    if (hideParent) parent->show();
    update();
}

void TCapture::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    // QRect's right() and bottom() are inclusive and the Rect's are not: a strip 10 pixels wide
    // from 0 has right() 9 and needs 10 here.
    painter.drawImage(exposed.topLeft(), toQImage(picture_, {exposed.left(), exposed.top(), exposed.right() + 1,
                                                             exposed.bottom() + 1}));
    // Inverting pen: white XOR the picture, so each band shows on any background.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1, Qt::DashDotDotLine));
    painter.setBrush(Qt::NoBrush);
    // A drag up or to the left leaves right below left or bottom below top; normalized() swaps
    // them for drawing.
    for (const Rect& r : band_.shown())
        painter.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)).normalized());
}

void TCapture::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    band_.mouseDown({event->position().toPoint().x(), event->position().toPoint().y()});
    update();
}

void TCapture::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!band_.dragging()) return;
    band_.mouseMove({event->position().toPoint().x(), event->position().toPoint().y()});
    update();
}

void TCapture::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    band_.mouseUp({event->position().toPoint().x(), event->position().toPoint().y()});
    update();
}

}  // namespace qm
