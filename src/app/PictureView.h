#pragma once

#include "image/Bitmap.h"
#include "stitch/ClipGrid.h"

#include <QAbstractScrollArea>

namespace qm {

// The scroll box that shows the Picture at its origin, the Clip over it at its Picture
// position and the crop mark above both. Only the exposed part is painted, so a Picture far
// larger than the screen costs no more to show than a small one. Its content coordinates, the
// scroll positions and the mouse positions it reports are device pixels: the Picture shows one
// pixel per screen pixel also on a scaled desktop.
class PictureView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(const Bitmap* picture) { picture_ = picture; viewport()->update(); }
    void setClip(const Bitmap* clip) { clip_ = clip; viewport()->update(); }
    void setPictureVisible(bool visible);
    void setClipVisible(bool visible);
    void setClipPosition(Point position);
    void setCropMark(Rect rect);
    void setCropMarkVisible(bool visible);
    bool pictureVisible() const { return pictureVisible_; }
    bool clipVisible() const { return clipVisible_; }
    bool cropMarkVisible() const { return cropVisible_; }
    Point clipPosition() const { return clipPos_; }
    Rect cropMark() const { return crop_; }

    // The scrollable content's size; positions run from 0 to size minus the view.
    void setContentSize(int width, int height);
    int contentWidth() const { return contentW_; }
    int contentHeight() const { return contentH_; }
    int scrollX() const;
    int scrollY() const;
    void setScroll(int x, int y);

    // The keys' help, shown in place of the Picture and the Clip (white on the view's colour).
    void setHelpShown(bool shown);
    bool helpShown() const { return helpShown_; }
    static QString helpText();

signals:
    // Positions inside the Clip, as the Clip's own mouse events would see them.
    void clipMousePressed(Qt::MouseButton button, int x, int y);
    void clipMouseMoved(int x, int y);
    void clipMouseReleased(Qt::MouseButton button);
    // Positions in Picture coordinates.
    void pictureMousePressed(Qt::MouseButton button, int x, int y);
    void cropMarkMousePressed(Qt::MouseButton button, int x, int y);
    void clipMenuRequested(const QPoint& globalPos);
    void pictureMenuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();
    qreal ratio() const;         // device pixels per toolkit unit
    QSize viewSize() const;      // the view in device pixels
    QPoint deviceOrigin() const; // the view's first pixel in the window, in device pixels
    QPoint windowPixel(const QMouseEvent* event) const;  // the screen pixel under the pointer, in the window
    QPoint toContent(QPoint inWindow) const;
    bool overClip(const QPoint& content) const;
    bool overCropMark(const QPoint& content) const;
    bool overPicture(const QPoint& content) const;

    const Bitmap* picture_ = nullptr;
    const Bitmap* clip_ = nullptr;
    bool pictureVisible_ = false;
    bool clipVisible_ = false;
    bool cropVisible_ = false;
    Point clipPos_;
    Rect crop_;
    int contentW_ = 0;
    int contentH_ = 0;
    bool clipGrabbed_ = false;
    QPoint grabContent_;  // where the Clip was grabbed, in content pixels
    QPoint grabPixel_;    // and in the window
    bool helpShown_ = true;
    static constexpr int HelpMargin = 4;
};

}  // namespace qm
