// Settings values, which a user or a damaged file may set to any 32-bit number, through what
// they steer: the window placed over the CaptureRect inside a window manager's frame, the grid
// cell of the next Clip from the steps, drifts and counters, and where the Picture, the Clip
// and the crop mark show in the scrolled view. Under UBSan any signed overflow stops the run;
// the checks below are what must hold for any values.
#include "app/ViewGeometry.h"
#include "platform/WindowFrame.h"
#include "stitch/ClipGrid.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// Reads the input as little-endian 32-bit values; past its end, values read as 0.
class Values {
public:
    Values(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::int32_t next()
    {
        std::uint8_t bytes[4] = {};
        for (std::uint8_t& b : bytes)
            if (at_ < size_) b = data_[at_++];
        return std::int32_t(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                            std::uint32_t(bytes[3]) << 24);
    }
    // A size a bitmap of the program can have: 0 to 2^30 pixels.
    int size() { return int(std::uint32_t(next()) >> 2); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void require(bool condition)
{
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Values v(data, size);
    using qm::Rect;

    // The window over the CaptureRect, in and out of its frame.
    const Rect captureRect{v.next(), v.next(), v.next(), v.next()};
    const int screenWidth = v.size(), screenHeight = v.size();
    const qm::WindowPlacement p = qm::placeOverCaptureRect(captureRect, screenWidth, screenHeight);
    const qm::FrameMargins margins{v.next(), v.next(), v.next(), v.next()};
    const Rect outer{p.left, p.top, v.next(), v.next()};
    const Rect client = qm::clientRectInside(outer, margins);
    require(client.width() >= 1 && client.height() >= 1);
    const Rect around = qm::outerRect(client, margins);
    require(around.width() >= 0 && around.height() >= 0);

    // The next Clip's grid cell and the view following it.
    qm::GridLayout layout;
    layout.horzStep = v.next();
    layout.vertStep = v.next();
    layout.horzErr = v.next();
    layout.vertErr = v.next();
    qm::GridCounters counters;
    counters.loadHrzP(v.next());
    counters.setVertP(v.next());
    counters.setHCnt(v.next());
    counters.setVCnt(v.next());
    counters.moveOrigin(v.next(), v.next());
    const int pictureWidth = v.size(), pictureHeight = v.size(), clipWidth = v.size(), clipHeight = v.size();
    const int keptX = v.next(), keptY = v.next();
    const bool toClip = (v.next() & 1) != 0;
    const qm::PresentPlan plan = qm::planPresentClip(layout, counters, pictureWidth, pictureHeight, clipWidth,
                                                     clipHeight, keptX, keptY, toClip);
    require(toClip ? plan.scrollX >= 0 && plan.scrollY >= 0 : plan.scrollX == keptX && plan.scrollY == keptY);

    // What the view paints of each, scrolled to follow the Clip or anywhere else.
    const Rect exposed{0, 0, v.size() >> 10, v.size() >> 10};
    const Rect crop{v.next(), v.next(), v.next(), v.next()};
    const std::array<std::array<int, 2>, 2> scrolls{{{plan.scrollX, plan.scrollY}, {v.next(), v.next()}}};
    for (const auto& [scrollX, scrollY] : scrolls) {
        for (const auto& [x, y, w, h] : {std::array{0, 0, pictureWidth, pictureHeight},
                                         std::array{plan.clip.x, plan.clip.y, clipWidth, clipHeight}}) {
            if (const auto part = qm::visiblePart(x, y, w, h, scrollX, scrollY, exposed)) {
                require(part->area.left >= 0 && part->area.right <= w && part->area.width() > 0);
                require(part->area.top >= 0 && part->area.bottom <= h && part->area.height() > 0);
                require(part->viewX >= exposed.left && part->viewX + part->area.width() <= exposed.right);
                require(part->viewY >= exposed.top && part->viewY + part->area.height() <= exposed.bottom);
            }
        }
        const Rect outline = qm::onView(crop, scrollX, scrollY);
        require(outline.width() >= 0 && outline.height() >= 0);
    }
    return 0;
}
