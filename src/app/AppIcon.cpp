#include "app/AppIcon.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace qm {

namespace {

QIcon drawAppIcon()
{
    QIcon icon;
    const QColor patches[4] = {QColor(0x3b, 0x82, 0xc4), QColor(0xf2, 0xb1, 0x34), QColor(0x5c, 0xa1, 0x4f),
                               QColor(0xd9, 0x4f, 0x3d)};
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal half = size / 2.0, gap = std::max(1.0, size / 16.0);
        for (int i = 0; i < 4; ++i) {
            const int column = i % 2, row = i / 2;
            const QRectF r(column * half + gap / 2, row * half + gap / 2, half - gap, half - gap);
            p.setBrush(patches[i]);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(r, size / 12.0, size / 12.0);
        }
        // A dashed seam, as stitched.
        QPen seam(Qt::white, std::max(1.0, size / 24.0), Qt::DashLine);
        p.setPen(seam);
        p.drawLine(QPointF(half, gap), QPointF(half, size - gap));
        p.drawLine(QPointF(gap, half), QPointF(size - gap, half));
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The window and the tray both ask for the icon at start-up; pixmaps must go before the
// application does, so the cache is emptied when it ends.
QIcon* cachedAppIcon = nullptr;

void dropCachedAppIcon()
{
    delete cachedAppIcon;
    cachedAppIcon = nullptr;
}

}  // namespace

QIcon appIcon()
{
    if (!cachedAppIcon) {
        cachedAppIcon = new QIcon(drawAppIcon());
        qAddPostRoutine(dropCachedAppIcon);
    }
    return *cachedAppIcon;
}

}  // namespace qm
