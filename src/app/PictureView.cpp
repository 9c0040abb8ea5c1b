#include "app/PictureView.h"

#include "app/ViewGeometry.h"
#include "app/WindowRules.h"
#include "image/QImageConvert.h"
#include "platform/ScreenPixels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdint>

namespace qm {

PictureView::PictureView(QWidget* parent) : QAbstractScrollArea(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
    pal.setColor(QPalette::Base, pal.color(QPalette::Dark));
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setMouseTracking(false);

}

QString PictureView::helpText() { return QString::fromUtf8(keyboardHelpText()); }

void PictureView::setHelpShown(bool shown)
{
    helpShown_ = shown;
    viewport()->update();
}

void PictureView::setPictureVisible(bool visible) { pictureVisible_ = visible; viewport()->update(); }
void PictureView::setClipVisible(bool visible) { clipVisible_ = visible; viewport()->update(); }
void PictureView::setClipPosition(Point position) { clipPos_ = position; viewport()->update(); }
void PictureView::setCropMark(Rect rect) { crop_ = rect; viewport()->update(); }
void PictureView::setCropMarkVisible(bool visible) { cropVisible_ = visible; viewport()->update(); }

void PictureView::setContentSize(int width, int height)
{
    contentW_ = std::max(width, 0);
    contentH_ = std::max(height, 0);
    updateScrollBars();
}

int PictureView::scrollX() const { return horizontalScrollBar()->value(); }
int PictureView::scrollY() const { return verticalScrollBar()->value(); }

void PictureView::setScroll(int x, int y)
{
    // A position past the range is kept by widening the range, as the Clip may lie beyond
    // the Picture's edge.
    if (x > horizontalScrollBar()->maximum()) horizontalScrollBar()->setMaximum(x);
    if (y > verticalScrollBar()->maximum()) verticalScrollBar()->setMaximum(y);
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

qreal PictureView::ratio() const { return viewport()->devicePixelRatioF(); }

QSize PictureView::viewSize() const
{
    return {toScreenPixels(viewport()->width(), ratio()), toScreenPixels(viewport()->height(), ratio())};
}

QPoint PictureView::deviceOrigin() const { return toScreenPixels(viewport()->mapTo(window(), QPoint(0, 0)), ratio()); }

void PictureView::updateScrollBars()
{
    const QSize view = viewSize();
    horizontalScrollBar()->setRange(0, std::max(0, contentW_ - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, contentH_ - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
}

void PictureView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void PictureView::scrollContentsBy(int, int) { viewport()->update(); }

QPoint PictureView::windowPixel(const QMouseEvent* event) const
{
    // The event's scene position is in the window's coordinates, the only ones that keep the
    // pointer's screen pixel on a scaled desktop.
    return screenPixelAt(event->scenePosition(), ratio());
}

QPoint PictureView::toContent(QPoint inWindow) const
{
    return inWindow - deviceOrigin() + QPoint(scrollX(), scrollY());
}

bool PictureView::overClip(const QPoint& c) const
{
    return clipVisible_ && clip_ && c.x() >= clipPos_.x && c.y() >= clipPos_.y &&
           std::int64_t(c.x()) < std::int64_t(clipPos_.x) + clip_->width() &&
           std::int64_t(c.y()) < std::int64_t(clipPos_.y) + clip_->height();
}

bool PictureView::overCropMark(const QPoint& c) const
{
    // The mark is an outline: it takes presses on its line and up to 2 pixels inside it, never
    // outside, where a corner set by the press would lie beyond the marked area.
    if (!cropVisible_) return false;
    const std::int64_t x = c.x(), y = c.y();
    const auto inside = [&](std::int64_t inset) {
        return x >= crop_.left + inset && x < crop_.right - inset && y >= crop_.top + inset && y < crop_.bottom - inset;
    };
    return inside(0) && !inside(2);
}

bool PictureView::overPicture(const QPoint& c) const
{
    return pictureVisible_ && picture_ && c.x() >= 0 && c.y() >= 0 && c.x() < picture_->width() &&
           c.y() < picture_->height();
}

void PictureView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    if (helpShown_) {
        // The keys' help covers the view until the first Clip arrives. It is painted, not a text
        // control of its own: the window then lays out no text document before it is first shown.
        painter.setPen(Qt::white);
        painter.drawText(viewport()->rect().adjusted(HelpMargin, HelpMargin, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, helpText());
        return;
    }
    // Everything is painted in device pixels, one image pixel on one screen pixel whatever the
    // desktop's scaling, with the view's first pixel on a whole screen pixel.
    const qreal r = ratio();
    if (r != 1) {
        painter.scale(1 / r, 1 / r);
        const QPoint offset = viewport()->mapTo(window(), QPoint(0, 0));
        painter.translate(QPointF(deviceOrigin()) - QPointF(offset) * r);
    }
    const QRect exposed = QRectF(QPointF(event->rect().topLeft()) * r, QSizeF(event->rect().size()) * r).toAlignedRect();
    const int sx = scrollX(), sy = scrollY();
    const Rect shown{exposed.left(), exposed.top(), exposed.right() + 1, exposed.bottom() + 1};
    const auto drawPart = [&](const Bitmap& b, int cx, int cy) {
        // Only the part of the bitmap inside the exposed rectangle is converted and drawn.
        const auto part = visiblePart(cx, cy, b.width(), b.height(), sx, sy, shown);
        if (part) painter.drawImage(QPoint(part->viewX, part->viewY), toQImage(b, part->area));
    };
    if (pictureVisible_ && picture_ && !picture_->empty()) drawPart(*picture_, 0, 0);
    if (clipVisible_ && clip_ && !clip_->empty()) drawPart(*clip_, clipPos_.x, clipPos_.y);
    const Rect outline = onView(crop_, sx, sy);
    if (cropVisible_ && outline.width() > 0 && outline.height() > 0) {
        // A dotted outline that inverts what lies below it.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        QPen pen(Qt::white, 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(outline.left, outline.top, outline.width() - 1, outline.height() - 1));
    }
}

void PictureView::mousePressEvent(QMouseEvent* event)
{
    const QPoint c = toContent(windowPixel(event));
    if (overCropMark(c)) {
        emit cropMarkMousePressed(event->button(), c.x(), c.y());
        if (event->button() == Qt::RightButton) emit pictureMenuRequested(event->globalPosition().toPoint());
        return;
    }
    if (overClip(c)) {
        clipGrabbed_ = true;
        grabContent_ = c;
        grabPixel_ = windowPixel(event);
        emit clipMousePressed(event->button(), c.x() - clipPos_.x, c.y() - clipPos_.y);
        if (event->button() == Qt::RightButton) emit clipMenuRequested(event->globalPosition().toPoint());
        return;
    }
    if (overPicture(c)) emit pictureMousePressed(event->button(), c.x(), c.y());
    if (event->button() == Qt::RightButton) emit pictureMenuRequested(event->globalPosition().toPoint());
}

void PictureView::mouseMoveEvent(QMouseEvent* event)
{
    if (!clipGrabbed_) return;
    // The screen pixels the pointer moved since the button went down, whatever the view scrolled
    // meanwhile to follow the Clip.
    const QPoint c = grabContent_ + windowPixel(event) - grabPixel_;
    emit clipMouseMoved(c.x() - clipPos_.x, c.y() - clipPos_.y);
}

void PictureView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!clipGrabbed_) return;
    clipGrabbed_ = false;
    emit clipMouseReleased(event->button());
}

}  // namespace qm

