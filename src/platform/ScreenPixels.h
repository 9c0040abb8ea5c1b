#pragma once

#include <QPoint>
#include <QPointF>

namespace qm {

// The toolkit counts in its own units, which on a scaled desktop are `ratio` screen pixels each;
// the program counts in screen pixels. A pointer position in a window's own coordinates (a mouse
// event's scene position) is the screen pixel divided by the ratio, fraction and all, so the
// pixel comes back whole; positions relative to a child widget are rounded to whole units first
// and have lost it.

// The screen pixel that holds `position`, given in toolkit units.
QPoint screenPixelAt(QPointF position, qreal ratio);

// A whole number of toolkit units, such as a widget's place in its window, in screen pixels.
int toScreenPixels(int units, qreal ratio);
QPoint toScreenPixels(QPoint units, qreal ratio);
// The nearest whole number of toolkit units to a number of screen pixels.
int toToolkitUnits(int pixels, qreal ratio);

}  // namespace qm
