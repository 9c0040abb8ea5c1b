#include "platform/ScreenPixels.h"

#include <cmath>

namespace qm {

namespace {

// A position that came from pixel k is k / ratio, which multiplied back may fall a hair short of
// k; a real position inside the pixel lies well past this.
constexpr qreal RoundingSlack = 1e-6;

int pixelAt(qreal units, qreal ratio) { return int(std::floor(units * ratio + RoundingSlack)); }

}  // namespace

QPoint screenPixelAt(QPointF p, qreal ratio) { return {pixelAt(p.x(), ratio), pixelAt(p.y(), ratio)}; }

int toScreenPixels(int units, qreal ratio) { return int(std::lround(units * ratio)); }

QPoint toScreenPixels(QPoint units, qreal ratio)
{
    return {toScreenPixels(units.x(), ratio), toScreenPixels(units.y(), ratio)};
}

int toToolkitUnits(int pixels, qreal ratio) { return int(std::lround(pixels / ratio)); }

}  // namespace qm
