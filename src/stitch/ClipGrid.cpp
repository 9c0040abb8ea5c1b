/*
 * Maps grid cells to Picture positions and keeps the counters that say which cell the next Clip
 * takes. GridCounters moves along the row after a join and wraps at a fixed row length; nextCell
 * passes the current cell to GridLayout::cellPosition and adds the origin. planPresentClip derives
 * the scroll ranges and the view from that position. The rectangle functions at the end keep no
 * state.
 */
#include "stitch/ClipGrid.h"

#include <algorithm>

namespace qm {

namespace {

// Computing in unsigned makes an overflow wrap, where signed arithmetic would be undefined.
std::int32_t wrapMul(std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) * std::uint32_t(b)); }
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) + std::uint32_t(b)); }

}  // namespace

Point GridLayout::cellPosition(int column, int row) const
{
    // With steps 400 and 300, horzErr 3 and vertErr -2, column 2 of row 1 lies at (803, 296).
    return {wrapAdd(wrapMul(column, horzStep), wrapMul(row, horzErr)),
            wrapAdd(wrapMul(column, vertErr), wrapMul(row, vertStep))};
}

void GridCounters::setHrzP(int value)
{
    value = clamp(value);
    // Returning here also leaves freeRowLength_ alone, so setting the length newRow has just
    // stored does not fix it.
    if (value == hrzP_) return;  // the spin edit raises no change for its own value
    hrzP_ = value;
    freeRowLength_ = hrzP_ == 0;
}

void GridCounters::loadHrzP(int value)
{
    hrzP_ = clamp(value);
    freeRowLength_ = hrzP_ == 0;
}

void GridCounters::newRow()
{
    // Reads hCnt_ before it is zeroed. A changed non-zero length gets fixed by this call, which is
    // why the flag is set again at the end.
    setHrzP(hCnt_);
    setHCnt(0);
    setVCnt(vCnt_ + 1);
    freeRowLength_ = true;
}

void GridCounters::resetCounters(std::int32_t& joinCount)
{
    joinCount = 0;
    origin_ = {};
    setVCnt(0);
    setHCnt(0);
    if (freeRowLength_) setHrzP(0);
}

void GridCounters::advanceAfterJoin()
{
    setHCnt(hCnt_ + 1);
    // With hrzP_ 3, the third join takes hCnt_ from 2 to 3, so it returns to 0 on the next row.
    if (hrzP_ > 0 && hCnt_ >= hrzP_) {
        setHCnt(0);
        setVCnt(vCnt_ + 1);
    }
}

void GridCounters::moveOrigin(int dx, int dy) { origin_ = {wrapAdd(origin_.x, dx), wrapAdd(origin_.y, dy)}; }

Point GridCounters::nextCell(const GridLayout& layout) const
{
    const Point cell = layout.cellPosition(hCnt_, vCnt_);
    return {wrapAdd(cell.x, origin_.x), wrapAdd(cell.y, origin_.y)};
}

void GridCounters::clear()
{
    origin_ = {};
    setVCnt(0);
    setHCnt(0);
    if (freeRowLength_) setHrzP(0);
}

PresentPlan planPresentClip(const GridLayout& layout, const GridCounters& counters, int pictureWidth,
                            int pictureHeight, int clipWidth, int clipHeight, int scrollX, int scrollY,
                            bool scrollToClip)
{
    PresentPlan plan;
    plan.clip = counters.nextCell(layout);
    plan.rangeWidth = pictureWidth + clipWidth;
    plan.rangeHeight = pictureHeight + clipHeight;
    plan.scrollX = scrollX;
    plan.scrollY = scrollY;
    if (scrollToClip) {
        // The 64-bit subtraction cannot overflow, even for a wrapped position near the lowest
        // 32-bit value.
        plan.scrollX = int(std::max<std::int64_t>(0, std::int64_t(plan.clip.x) - 25));
        plan.scrollY = int(std::max<std::int64_t>(0, std::int64_t(plan.clip.y) - 25));
    }
    return plan;
}

Rect captureRectFromWindow(int left, int top, int outerWidth, int outerHeight, int screenWidth, int screenHeight)
{
    Rect r;
    r.left = std::max(0, left);
    r.top = std::max(0, top);
    r.right = std::min(r.left + outerWidth, screenWidth);
    r.bottom = std::min(r.top + outerHeight, screenHeight);
    return r;
}

Rect fullScreenRect(int screenWidth, int screenHeight) { return {0, 0, screenWidth, screenHeight}; }

WindowPlacement placeOverCaptureRect(Rect r, int screenWidth, int screenHeight)
{
    WindowPlacement p;
    p.left = r.left;
    p.top = r.top;
    p.width = int(std::min<std::int64_t>(std::int64_t(screenWidth) - r.left, std::int64_t(r.right) - r.left));
    p.height = int(std::min<std::int64_t>(std::int64_t(screenHeight) - r.top, std::int64_t(r.bottom) - r.top));
    return p;
}

}  // namespace qm
