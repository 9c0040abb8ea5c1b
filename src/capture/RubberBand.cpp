/*
 * Follows a drag by toggling rectangles in a list: draw removes a band equal to the given one, or
 * adds it when none stands.
 */
#include "capture/RubberBand.h"

#include <algorithm>

namespace qm {

void RubberBand::draw(BandPoint from, BandPoint to)
{
    const Rect band{from.x, from.y, to.x, to.y};
    const auto it = std::find(shown_.begin(), shown_.end(), band);
    if (it != shown_.end()) shown_.erase(it);
    else shown_.push_back(band);
}

void RubberBand::mouseDown(BandPoint at)
{
    dragging_ = true;
    origin_ = corner_ = at;
    draw(origin_, corner_);
    press_ = at;
}

void RubberBand::mouseMove(BandPoint at)
{
    if (!dragging_) return;
    // This takes away the old band, so corner_ must not change before it: a press at (5, 5) and a
    // move to (9, 9) replace {5, 5, 5, 5} by {5, 5, 9, 9}.
    draw(origin_, corner_);
    draw(origin_, at);
    corner_ = at;
}

void RubberBand::mouseUp(BandPoint at)
{
    if (!dragging_) return;
    dragging_ = false;
    draw(origin_, at);
    corner_ = at;
    release_ = at;
}

}  // namespace qm
