#pragma once

#include "image/Bitmap.h"

#include <vector>

namespace qm {

struct BandPoint {
    int x = 0;
    int y = 0;
    bool operator==(const BandPoint&) const = default;
};

// The grabber control's rubber band. The band is drawn as an inversion of what lies below,
// so drawing the same rectangle twice removes it; this keeps the rectangles standing on the
// picture in that sense and lets the control paint them over its picture.
class RubberBand {
public:
    void mouseDown(BandPoint at);
    void mouseMove(BandPoint at);
    void mouseUp(BandPoint at);

    bool dragging() const { return dragging_; }
    BandPoint origin() const { return origin_; }
    BandPoint corner() const { return corner_; }
    BandPoint pressPoint() const { return press_; }
    BandPoint releasePoint() const { return release_; }
    // Rectangles (origin, corner) currently inverted on the picture.
    const std::vector<Rect>& shown() const { return shown_; }

private:
    void draw(BandPoint from, BandPoint to);  // inverts: a second draw of the same band removes it

    bool dragging_ = false;
    BandPoint origin_, corner_, press_, release_;
    std::vector<Rect> shown_;
};

}  // namespace qm
