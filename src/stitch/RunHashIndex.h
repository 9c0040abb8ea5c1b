#pragma once

#include "image/Bitmap.h"
#include "stitch/ClipGrid.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qm {

// Finds where a Clip may lie over the Picture from short runs of pixels along rows. Runs of
// RunLength pixels of the Clip (one starting every RunSpacing columns, on every RowSpacing-th
// row) are hashed; runs of one colour carry no information and are left out. Every run of the
// Picture, at every column of every row, is hashed as it rolls along the row and looked up
// among the Clip's. Each Picture run equal to a Clip run names one Clip position. A Clip run
// seen more than MaxRunHits times in the Picture (tiles, repeated lines) names nothing. The
// work grows with the pixels of the Clip and of the Picture, not with the positions tried.
class RunHashIndex {
public:
    static constexpr int RunLength = 12;
    static constexpr int RunSpacing = 4;
    static constexpr int RowSpacing = 2;
    // Copies of one run kept per Clip, spread over the Clip.
    static constexpr int MaxCopiesPerRun = 4;
    static constexpr int MaxRunHits = 32;

    explicit RunHashIndex(const Bitmap& clip);

    // Whether the Clip has any run with more than one colour.
    bool informative() const { return !entries_.empty(); }

    // The Clip positions (Picture coordinates of its top-left) named by runs of the Picture,
    // each once, in no particular order; keep says which positions are wanted at all.
    // betweenRows runs every few dozen rows, so that a caller can let events run.
    std::vector<Point> candidates(const Bitmap& picture, const std::function<bool(Point)>& keep,
                                  const std::function<void()>& betweenRows) const;

private:
    struct Entry {
        std::uint64_t hash;
        std::int32_t x, y;  // the run's first pixel in the Clip
    };
    struct Group {
        std::uint64_t hash;
        std::uint32_t first, end;  // its entries
    };
    void buildLookup();
    // The group with this hash, or -1.
    std::int64_t find(std::uint64_t hash) const;

    std::vector<Entry> entries_;
    std::vector<Group> groups_;
    std::vector<std::int32_t> slots_;  // open addressing: group index or -1
    std::vector<std::uint64_t> filter_;  // one bit per hash bucket: whether any group may be there
    int slotBits_ = 0;
    int filterBits_ = 0;
};

}  // namespace qm
