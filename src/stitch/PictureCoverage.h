#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <vector>

namespace qm {

// The parts of the Picture that hold joined Clips, as opposed to the white room a join or the
// making of room for all rows leaves around them. The wide search compares a Clip only with
// these parts.
class PictureCoverage {
public:
    // Rows [top, bottom) in which the covered columns are the same spans.
    struct Band {
        int top = 0, bottom = 0;
        std::vector<std::pair<int, int>> spans;  // [left, right), sorted, not touching
    };

    // Nothing known: everything the Picture holds counts as covered.
    bool known() const { return known_; }
    // A new Picture starts: nothing is covered yet.
    void clear();
    // The Picture was changed as a whole (cropped, turned): all of it counts as covered.
    void forget();
    // A Clip was joined over this rectangle (parts at negative coordinates are dropped).
    void add(Rect joined);
    // The Picture grew to the left and upwards: everything joined moved by (dx, dy).
    void move(int dx, int dy);
    // Whether the rectangle overlaps or shares an edge with a covered part; unknown coverage
    // covers `whole`.
    bool touches(Rect area, Rect whole) const;

    // The covered spans inside the rectangle area, band by band from the top. Unknown coverage
    // covers the whole rectangle.
    std::vector<Band> bandsWithin(Rect area) const;

private:
    bool known_ = false;
    std::vector<Rect> joined_;
};

}  // namespace qm
