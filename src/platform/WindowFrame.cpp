/*
 * Converts between a window's own area and its outer rectangle by adding or taking off the frame
 * widths.
 */
#include "platform/WindowFrame.h"

#include <algorithm>

namespace qm {

Rect outerRect(Rect client, FrameMargins m)
{
    return {client.left - m.left, client.top - m.top, client.right + m.right, client.bottom + m.bottom};
}

Rect clientRectInside(Rect outer, FrameMargins m)
{
    const std::int32_t left = outer.left + m.left, top = outer.top + m.top;
    // Outer 0 to 10 with margins of 8 gives 8 to 9.
    return {left, top, std::max(outer.right - m.right, left + 1), std::max(outer.bottom - m.bottom, top + 1)};
}

}  // namespace qm
