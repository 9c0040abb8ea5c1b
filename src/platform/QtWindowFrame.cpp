/*
 * Translates between Qt's window geometry and device pixels. Each call looks the widget up by its
 * id and uses that widget's current pixel ratio; an unknown id gives zeros or does nothing.
 */
#include "platform/QtWindowFrame.h"

#include "platform/ScreenPixels.h"

#include <QWidget>

#include <algorithm>

namespace qm {

FrameMargins QtWindowFrame::margins(WindowId window)
{
    const QWidget* w = QWidget::find(WId(window));
    if (!w) return {};
    const QRect frame = w->frameGeometry(), client = w->geometry();
    const qreal r = w->devicePixelRatioF();
    // QRect's right() and bottom() are the last pixel inside, one short of the edge, but the
    // differences cancel that.
    return {toScreenPixels(client.left() - frame.left(), r), toScreenPixels(client.top() - frame.top(), r),
            toScreenPixels(frame.right() - client.right(), r), toScreenPixels(frame.bottom() - client.bottom(), r)};
}

Rect QtWindowFrame::clientRect(WindowId window)
{
    const QWidget* w = QWidget::find(WId(window));
    if (!w) return {};
    const QRect g = w->geometry();
    const qreal r = w->devicePixelRatioF();
    // Rect's right and bottom lie just past the area, hence left plus width instead of right().
    return {toScreenPixels(g.left(), r), toScreenPixels(g.top(), r), toScreenPixels(g.left() + g.width(), r),
            toScreenPixels(g.top() + g.height(), r)};
}

void QtWindowFrame::setClientRect(WindowId window, Rect rect)
{
    QWidget* w = QWidget::find(WId(window));
    if (!w) return;
    const qreal r = w->devicePixelRatioF();
    const int left = toToolkitUnits(rect.left, r), top = toToolkitUnits(rect.top, r);
    // Edges are rounded, then subtracted: at ratio 1.5, 100 to 400 becomes 67 to 267, a width of
    // 200.
    w->setGeometry(left, top, std::max(toToolkitUnits(rect.right, r) - left, 1), std::max(toToolkitUnits(rect.bottom, r) - top, 1));
}

}  // namespace qm
