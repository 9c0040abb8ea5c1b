#include "platform/QtWindowFrame.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

int toDevice(int logical, qreal ratio) { return int(std::lround(logical * ratio)); }
int toLogical(int device, qreal ratio) { return int(std::lround(device / ratio)); }

}  // namespace

FrameMargins QtWindowFrame::margins(WindowId window)
{
    const QWidget* w = QWidget::find(WId(window));
    if (!w) return {};
    const QRect frame = w->frameGeometry(), client = w->geometry();
    const qreal r = w->devicePixelRatioF();
    return {toDevice(client.left() - frame.left(), r), toDevice(client.top() - frame.top(), r),
            toDevice(frame.right() - client.right(), r), toDevice(frame.bottom() - client.bottom(), r)};
}

Rect QtWindowFrame::clientRect(WindowId window)
{
    const QWidget* w = QWidget::find(WId(window));
    if (!w) return {};
    const QRect g = w->geometry();
    const qreal r = w->devicePixelRatioF();
    return {toDevice(g.left(), r), toDevice(g.top(), r), toDevice(g.left() + g.width(), r),
            toDevice(g.top() + g.height(), r)};
}

void QtWindowFrame::setClientRect(WindowId window, Rect rect)
{
    QWidget* w = QWidget::find(WId(window));
    if (!w) return;
    const qreal r = w->devicePixelRatioF();
    const int left = toLogical(rect.left, r), top = toLogical(rect.top, r);
    w->setGeometry(left, top, std::max(toLogical(rect.right, r) - left, 1), std::max(toLogical(rect.bottom, r) - top, 1));
}

}  // namespace qm
