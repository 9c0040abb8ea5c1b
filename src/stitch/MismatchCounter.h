#pragma once

#include "image/Bitmap.h"
#include "stitch/ClipGrid.h"
#include "stitch/RowCompare.h"
#include "stitch/RowColorReader.h"

#include <cstdint>

namespace qm {

// The part of the Clip compared with the Picture: its top-left lies at the Clip's top-left.
struct StripSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const StripSize&) const = default;
};

// Columns and rows at the strip's far edges that are never compared.
inline constexpr int StripMargin = 5;

// The overlap with the clip before: the previous clip of the row when the Clip continues a
// row (hCnt not 0), the row above when it starts one. (dx, dy) is the offset being tried.
StripSize OverlapStrip(int hCnt, int clipWidth, int clipHeight, const GridLayout& layout, int dx, int dy);

// Counts the Clip pixels of the strip whose colour differs from the Picture pixel under them,
// with the Clip's top-left at clipPos in Picture coordinates. Pixels that would fall at
// negative Picture coordinates and the strip's last StripMargin columns and rows are not
// compared. A position outside either image reads as an invalid colour that equals only
// itself. Counting stops once the count exceeds aErrors: the result is the count when it is
// at most aErrors, else aErrors + 1 (1 when aErrors is below 0).
class MismatchCounter {
public:
    explicit MismatchCounter(const RowCompareKernels& kernels = fastestRowCompare()) : kernels_(kernels) {}

    std::int64_t count(const Bitmap& picture, const Bitmap& clip, StripSize strip, Point clipPos,
                       std::int64_t aErrors);

    // Counting run by run, for callers that choose the compared parts themselves: startRuns
    // once for a pair of bitmaps, then differingPixels for n pixels of a Clip row and a Picture
    // row, all of which must lie inside their bitmaps.
    void startRuns(const Bitmap& picture, const Bitmap& clip) { runMatch_ = rawMatch(picture, clip); }
    std::size_t differingPixels(const Bitmap& picture, const Bitmap& clip, int pictureY, int clipY,
                                std::int64_t pictureX, std::int64_t clipX, std::size_t n)
    {
        return differingRun(runMatch_, picture, clip, pictureY, clipY, pictureX, clipX, n);
    }

private:
    // Whether the two bitmaps' raw pixels can be compared directly, and how.
    enum class RawMatch { None, Bits32, Bits24, Bits16, Bits15, Bits8 };
    static RawMatch rawMatch(const Bitmap& picture, const Bitmap& clip);
    std::size_t differingRun(RawMatch match, const Bitmap& picture, const Bitmap& clip, int pictureY, int clipY,
                             std::int64_t pictureX, std::int64_t clipX, std::size_t n);

    const RowCompareKernels& kernels_;
    RawMatch runMatch_ = RawMatch::None;
    RowColorReader pictureColors_;
    RowColorReader clipColors_;
};

// The part of the strip, in Clip coordinates, where the Clip at clipPos and the Picture both
// have pixels that count compares; empty (right <= left or bottom <= top) when there is none.
Rect ComparedRect(const Bitmap& picture, const Bitmap& clip, StripSize strip, Point clipPos);

// One count with a fresh counter.
std::int64_t CountMismatches(const Bitmap& picture, const Bitmap& clip, StripSize strip, Point clipPos,
                             std::int64_t aErrors);

}  // namespace qm
