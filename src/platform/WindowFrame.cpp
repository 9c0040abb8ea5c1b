#include "platform/WindowFrame.h"

#include <algorithm>
#include <cstdint>

namespace qm {

namespace {

// Settings put any 32-bit value into a rectangle: the sums are made in 64 bits and the result
// kept where every coordinate, and its width and height, fit in 32.
Rect boundedRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom)
{
    const auto fit = [](std::int64_t v) { return std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX); };
    left = fit(left);
    top = fit(top);
    right = std::clamp<std::int64_t>(right, left, std::min<std::int64_t>(left + INT32_MAX, INT32_MAX));
    bottom = std::clamp<std::int64_t>(bottom, top, std::min<std::int64_t>(top + INT32_MAX, INT32_MAX));
    return {std::int32_t(left), std::int32_t(top), std::int32_t(right), std::int32_t(bottom)};
}

}  // namespace

Rect outerRect(Rect client, FrameMargins m)
{
    return boundedRect(std::int64_t(client.left) - m.left, std::int64_t(client.top) - m.top,
                       std::int64_t(client.right) + m.right, std::int64_t(client.bottom) + m.bottom);
}

Rect clientRectInside(Rect outer, FrameMargins m)
{
    // At least one pixel, inside the outer rectangle where it has room.
    const auto corner = [](std::int64_t v) { return std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX - 1); };
    const std::int64_t left = corner(std::int64_t(outer.left) + m.left), top = corner(std::int64_t(outer.top) + m.top);
    return boundedRect(left, top, std::max(std::int64_t(outer.right) - m.right, left + 1),
                       std::max(std::int64_t(outer.bottom) - m.bottom, top + 1));
}

}  // namespace qm
