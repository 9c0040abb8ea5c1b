#include "app/ViewGeometry.h"

#include <algorithm>
#include <cstdint>

namespace qm {

namespace {

// Far past any screen, and small enough that differences of two such values fit in 32 bits.
constexpr std::int64_t Reach = std::int64_t(1) << 28;

std::int32_t nearby(std::int64_t v) { return std::int32_t(std::clamp(v, -Reach, Reach)); }

}  // namespace

std::optional<VisiblePart> visiblePart(int x, int y, int width, int height, int scrollX, int scrollY, Rect exposed)
{
    if (width <= 0 || height <= 0) return std::nullopt;
    const std::int64_t left = std::int64_t(x) - scrollX, top = std::int64_t(y) - scrollY;
    const std::int64_t l = std::max<std::int64_t>(left, exposed.left), t = std::max<std::int64_t>(top, exposed.top);
    const std::int64_t r = std::min<std::int64_t>(left + width, exposed.right);
    const std::int64_t b = std::min<std::int64_t>(top + height, exposed.bottom);
    if (l >= r || t >= b) return std::nullopt;
    // Inside `exposed`, every value fits in 32 bits, and so do the offsets into the bitmap.
    return VisiblePart{int(l), int(t),
                       {std::int32_t(l - left), std::int32_t(t - top), std::int32_t(r - left), std::int32_t(b - top)}};
}

Rect onView(Rect content, int scrollX, int scrollY)
{
    const std::int64_t left = std::int64_t(content.left) - scrollX, top = std::int64_t(content.top) - scrollY;
    const std::int64_t right = std::max<std::int64_t>(std::int64_t(content.right) - scrollX, left);
    const std::int64_t bottom = std::max<std::int64_t>(std::int64_t(content.bottom) - scrollY, top);
    return {nearby(left), nearby(top), nearby(right), nearby(bottom)};
}

}  // namespace qm
