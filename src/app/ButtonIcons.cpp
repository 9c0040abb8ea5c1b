#include "app/ButtonIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QStyleOption>

#include <vector>

namespace qm {

namespace {

// The colours of the program's icon, with a dark ink for outlines.
const QColor Blue(0x3b, 0x82, 0xc4);
const QColor Amber(0xf2, 0xb1, 0x34);
const QColor Green(0x5c, 0xa1, 0x4f);
const QColor Red(0xd9, 0x4f, 0x3d);
const QColor Ink(0x3a, 0x3f, 0x47);
const QColor Paper(0xfb, 0xfb, 0xf8);

void outlined(QPainter& p, const QColor& fill, qreal width = 1.0)
{
    p.setPen(QPen(Ink, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(fill);
}

void filled(QPainter& p, const QColor& fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
}

// A solid arrow head pointing down, its tip at (x, y).
void arrowDown(QPainter& p, qreal x, qreal y, qreal half)
{
    p.drawPolygon(QPolygonF({QPointF(x - half, y - half), QPointF(x + half, y - half), QPointF(x, y)}));
}

// A screen grab: a camera.
void drawCapture(QPainter& p)
{
    outlined(p, Blue);
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
    p.drawRect(QRectF(5.5, 2.5, 5, 2));
    outlined(p, Paper);
    p.drawEllipse(QPointF(8, 9), 2.5, 2.5);
    filled(p, Amber);
    p.drawRect(QRectF(11.5, 6, 2, 1.5));
}

// The window's own place as the capture rectangle: a window inside framing corners.
void drawSetLayout(QPainter& p)
{
    outlined(p, Paper);
    p.drawRect(QRectF(4.5, 5.5, 7, 5));
    filled(p, Blue);
    p.drawRect(QRectF(5, 6, 6, 1.5));
    p.setPen(QPen(Amber, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const qreal l = 1.8, t = 2.8, r = 14.2, b = 13.2, n = 3.5;
    p.drawPolyline(QPolygonF({QPointF(l, t + n), QPointF(l, t), QPointF(l + n, t)}));
    p.drawPolyline(QPolygonF({QPointF(r - n, t), QPointF(r, t), QPointF(r, t + n)}));
    p.drawPolyline(QPolygonF({QPointF(l, b - n), QPointF(l, b), QPointF(l + n, b)}));
    p.drawPolyline(QPolygonF({QPointF(r - n, b), QPointF(r, b), QPointF(r, b - n)}));
}

// The Clip going down onto the Picture.
void drawStitch(QPainter& p)
{
    outlined(p, Amber);
    p.drawRect(QRectF(4.5, 1.5, 7, 4));
    outlined(p, Blue);
    p.drawRect(QRectF(1.5, 10.5, 13, 4));
    filled(p, Ink);
    p.drawRect(QRectF(7.25, 6, 1.5, 1.5));
    arrowDown(p, 8, 10, 2.5);
}

// The whole screen as the capture rectangle: a monitor framed edge to edge.
void drawFullScreen(QPainter& p)
{
    outlined(p, Blue);
    p.drawRect(QRectF(1.5, 2.5, 13, 9));
    filled(p, Ink);
    p.drawRect(QRectF(6, 12, 4, 1.5));
    p.drawRect(QRectF(4, 13.5, 8, 1.5));
    p.setPen(QPen(Amber, 1.0, Qt::DashLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3, 4, 10, 6));
}

// A flatbed scanner with its lid raised and the light bar lit.
void drawScan(QPainter& p)
{
    outlined(p, Paper);
    p.drawPolygon(QPolygonF({QPointF(1.5, 7.5), QPointF(12.5, 1.5), QPointF(13.5, 3.5), QPointF(3.5, 8.5)}));
    outlined(p, Blue);
    p.drawRect(QRectF(1.5, 8.5, 13, 5));
    filled(p, Green);
    p.drawRect(QRectF(3, 10, 10, 1.2));
    filled(p, Amber);
    p.drawRect(QRectF(11.5, 12, 1.5, 1));
}

// Loading a file: an open folder.
void drawLoad(QPainter& p)
{
    outlined(p, QColor(0xd8, 0x98, 0x20));
    p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(5.5, 3.5), QPointF(7, 5), QPointF(13.5, 5),
                             QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
    outlined(p, Amber);
    p.drawPolygon(QPolygonF({QPointF(1.5, 13.5), QPointF(4, 7.5), QPointF(15, 7.5), QPointF(13.5, 13.5)}));
}

// Saving a file: a diskette.
void drawSave(QPainter& p)
{
    outlined(p, Blue);
    p.drawPolygon(QPolygonF({QPointF(1.5, 1.5), QPointF(12, 1.5), QPointF(14.5, 4), QPointF(14.5, 14.5),
                             QPointF(1.5, 14.5)}));
    outlined(p, Paper);
    p.drawRect(QRectF(4.5, 8.5, 7, 6));
    filled(p, Ink);
    p.drawRect(QRectF(5, 2, 5, 3.5));
    filled(p, Paper);
    p.drawRect(QRectF(8, 2.5, 1.5, 2.5));
}

// Starting anew: a blank sheet with a folded corner.
void drawNew(QPainter& p)
{
    outlined(p, Paper);
    p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(9.5, 1.5), QPointF(12.5, 4.5), QPointF(12.5, 14.5),
                             QPointF(3.5, 14.5)}));
    p.setBrush(QColor(0xd8, 0xdb, 0xe0));
    p.drawPolygon(QPolygonF({QPointF(9.5, 1.5), QPointF(9.5, 4.5), QPointF(12.5, 4.5)}));
    filled(p, Green);
    p.drawRect(QRectF(5.5, 10, 5, 1.5));
    p.drawRect(QRectF(7.25, 8.25, 1.5, 5));
}

// Hiding in the system tray: an arrow down into the panel.
void drawHide(QPainter& p)
{
    outlined(p, Blue);
    p.drawRect(QRectF(1.5, 11.5, 13, 3));
    filled(p, Amber);
    p.drawRect(QRectF(10.5, 12.5, 2, 1));
    filled(p, Ink);
    p.drawRect(QRectF(7.25, 1.5, 1.5, 5));
    arrowDown(p, 8, 10, 3);
}

// Closing the program: a red disc with a white cross.
void drawQuit(QPainter& p)
{
    outlined(p, Red);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
}

void drawGlyph(QPainter& p, ButtonGlyph glyph)
{
    switch (glyph) {
    case ButtonGlyph::Capture: return drawCapture(p);
    case ButtonGlyph::SetLayout: return drawSetLayout(p);
    case ButtonGlyph::Stitch: return drawStitch(p);
    case ButtonGlyph::FullScreen: return drawFullScreen(p);
    case ButtonGlyph::Scan: return drawScan(p);
    case ButtonGlyph::Load: return drawLoad(p);
    case ButtonGlyph::Save: return drawSave(p);
    case ButtonGlyph::New: return drawNew(p);
    case ButtonGlyph::Hide: return drawHide(p);
    case ButtonGlyph::Quit: return drawQuit(p);
    }
}

// Draws its glyph when a button first paints it, at the size the button asks for, so that
// none of the drawing happens before the window is first shown.
class GlyphIconEngine : public QIconEngine {
public:
    explicit GlyphIconEngine(ButtonGlyph glyph) : glyph_(glyph) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        // Drawn on a 16-unit grid.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        drawGlyph(*painter, glyph_);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        for (const Drawn& d : drawn_)
            if (d.size == size && d.mode == mode) return d.pixmap;
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        p.end();
        if (mode == QIcon::Disabled) {
            // Greyed out by the style, as for any icon made of pixmaps.
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        drawn_.push_back({size, mode, pixmap});
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {{16, 16}, {24, 24}, {32, 32}}; }
    QIconEngine* clone() const override { return new GlyphIconEngine(*this); }

private:
    struct Drawn {
        QSize size;
        QIcon::Mode mode;
        QPixmap pixmap;
    };
    ButtonGlyph glyph_;
    std::vector<Drawn> drawn_;
};

}  // namespace

QIcon buttonIcon(ButtonGlyph glyph) { return QIcon(new GlyphIconEngine(glyph)); }

}  // namespace qm
