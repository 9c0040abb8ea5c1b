#pragma once

#include "image/Bitmap.h"
#include "stitch/ClipGrid.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qm {

// How densely the Clip's runs are taken.
enum class RunSampling {
    // Densely near the Clip's edges, sparsely inside: right when the Picture is at least as wide
    // or as tall as the Clip, as then every overlap of the Clip with the Picture reaches an edge
    // of the Clip, and an overlap that does not reach deep into the Clip lies along its edges.
    EdgesDense,
    // Densely everywhere: for a Picture smaller than the Clip both ways, which may lie anywhere
    // inside it. The Clip's runs are then taken on every RowStep-th row only, and the Picture's
    // on every row.
    Dense,
};

// Finds where a Clip may lie over the Picture from short runs of pixels along rows. Runs of
// RunLength pixels of the Clip are hashed: within EdgeDepth of any edge of the Clip one every
// RunSpacing columns on every row, so that an overlap of EdgeDepth columns and rows holds
// several of them; further in one every InnerRunSpacing columns on RowStep rows of every
// InnerRowSpacing, which a large overlap holds by the hundred. Runs of one colour carry no
// information and are left out. On every RowStep-th row of the Picture every run, at every
// column, is hashed as it rolls along the row and looked up among the Clip's; as the Clip's runs
// come in RowStep neighbouring rows, any place of the Clip puts some of them on those rows. Each
// Picture run equal to a Clip run names one Clip position. Runs the Picture repeats (blank lines,
// prompts, table rows) name many positions; all of them count, so that a Clip whose runs all
// repeat is still found, up to MaxPlaces positions in all: past that, the runs seen most often
// are left out first. The work grows with the pixels of the Clip and of the Picture and with the
// positions named, not with the positions tried.
class RunHashIndex {
public:
    static constexpr int RunLength = 12;
    static constexpr int RunSpacing = 4;
    static constexpr int RowStep = 4;
    static constexpr int EdgeDepth = 16;
    static constexpr int InnerRunSpacing = 64;
    static constexpr int InnerRowSpacing = 32;
    // Copies of one run kept per Clip, spread over the Clip.
    static constexpr int MaxCopiesPerRun = 4;
    static constexpr std::size_t MaxPlaces = std::size_t(1) << 21;
    // Hits kept from the first reading of the Picture.
    static constexpr std::size_t MaxKeptHits = std::size_t(1) << 24;

    explicit RunHashIndex(const Bitmap& clip, RunSampling sampling = RunSampling::EdgesDense);

    // Whether the Clip has any run with more than one colour.
    bool informative() const { return !entries_.empty(); }

    // The Clip positions (Picture coordinates of its top-left) named by runs of the Picture that
    // lie in `wanted` (left and top included, right and bottom not), each passed to `named` in
    // no particular order; a position named by several runs comes as often. `expect` first
    // learns how many will come at most. The Picture is read once to count how often each run
    // appears, on every core, and a second time only where the runs met were too many
    // to keep. betweenRows runs now and then on the calling thread with the count of Picture
    // rows passed since its last call (twice the Picture's height in all), so that a caller can
    // report progress and let events run.
    void candidates(const Bitmap& picture, Rect wanted, const std::function<void(int rows)>& betweenRows,
                    const std::function<void(std::size_t most)>& expect,
                    const std::function<void(Point)>& named) const;

private:
    struct Entry {
        std::uint64_t hash;
        std::int32_t x, y;  // the run's first pixel in the Clip
    };
    struct Group {
        std::uint64_t hash;
        std::uint32_t first, end;  // its entries
    };
    void sample(const Bitmap& clip, RunSampling sampling);
    void group();
    void buildFilter();
    // Open addressing on the hash: a group, or -1 for an empty slot.
    struct Slot {
        std::uint32_t tag = 0;
        std::int32_t group = -1;
    };
    // The slot of the group with this hash, or the empty slot where it would go.
    std::size_t slotFor(std::uint64_t hash) const;
    // Looks up every run of one Picture row of colours, w pixels long, calling found(group, x)
    // for each that is one of the Clip's.
    template <typename Found>
    void scanRow(const std::uint8_t* row, std::size_t w, Found&& found) const;
    struct Hit {
        std::int32_t group, x, y;
    };
    // Reads the Picture's looked-at rows in bands on every core. With `seen`, counts in it how
    // often each Clip run appears and keeps every hit, band by band, as long as there are no
    // more than MaxKeptHits of them (false when there were more: none are kept then). Without,
    // keeps the hits of the runs that `counts` says were seen at most `limit` times.
    bool scanPicture(const Bitmap& picture, const std::function<void(int rows)>& betweenRows,
                     std::vector<std::uint32_t>* seen, const std::vector<std::uint32_t>* counts,
                     std::uint32_t limit, std::vector<std::vector<Hit>>& hits) const;

    std::vector<Entry> entries_;
    std::vector<Group> groups_;
    std::vector<Slot> slots_;
    std::vector<std::uint64_t> filter_;  // one bit per hash bucket: whether any group may be there
    int slotBits_ = 0;
    int filterBits_ = 0;
    int pictureRowStep_ = RowStep;
};

}  // namespace qm
