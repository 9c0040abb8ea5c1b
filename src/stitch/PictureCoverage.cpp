/*
 * Remembers which rectangles of the Picture hold joined Clips and answers questions about the
 * covered area. add and move maintain the list in Picture coordinates, so move has to follow every
 * shift of the Picture's content. While known_ is false the list stays empty and queries treat the
 * whole area as covered; clear is what starts the recording. bandsWithin turns the possibly
 * overlapping rectangles into separate bands and spans.
 */
#include "stitch/PictureCoverage.h"

#include <algorithm>

namespace qm {

void PictureCoverage::clear()
{
    known_ = true;
    joined_.clear();
}

void PictureCoverage::forget()
{
    known_ = false;
    joined_.clear();
}

void PictureCoverage::add(Rect joined)
{
    // One rectangle added to unknown coverage would say nothing about the rest, so it is dropped.
    if (!known_) return;
    joined.left = std::max(joined.left, 0);
    joined.top = std::max(joined.top, 0);
    if (joined.left >= joined.right || joined.top >= joined.bottom) return;
    // A Clip joined again over the same place covers nothing new.
    if (std::find(joined_.begin(), joined_.end(), joined) == joined_.end()) joined_.push_back(joined);
}

void PictureCoverage::move(int dx, int dy)
{
    for (Rect& r : joined_) r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

namespace {

// Overlapping, or side by side along an edge; corners that only meet at a point do not count.
bool rectsTouch(const Rect& a, const Rect& b)
{
    // A negative value is a gap and 0 a shared edge: columns [0, 10) and [10, 20) give across 0,
    // which touches if down is above 0.
    const int across = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return across >= 0 && down >= 0 && (across > 0 || down > 0);
}

}  // namespace

bool PictureCoverage::touches(Rect area, Rect whole) const
{
    if (!known_) return rectsTouch(area, whole);
    return std::any_of(joined_.begin(), joined_.end(), [&](const Rect& r) { return rectsTouch(area, r); });
}

std::vector<PictureCoverage::Band> PictureCoverage::bandsWithin(Rect area) const
{
    std::vector<Band> bands;
    if (area.left >= area.right || area.top >= area.bottom) return bands;
    if (!known_) {
        bands.push_back({area.top, area.bottom, {{area.left, area.right}}});
        return bands;
    }
    // Band edges: the area's and every joined rectangle's top and bottom inside it.
    std::vector<int> edges{area.top, area.bottom};
    for (const Rect& r : joined_) {
        if (r.top > area.top && r.top < area.bottom) edges.push_back(r.top);
        if (r.bottom > area.top && r.bottom < area.bottom) edges.push_back(r.bottom);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        Band band{edges[i], edges[i + 1], {}};
        for (const Rect& r : joined_) {
            // Each top or bottom inside the area is a band edge, so a rectangle either spans the
            // whole band or misses it; none covers it partly.
            if (r.top > band.top || r.bottom < band.bottom) continue;
            const int left = std::max(r.left, area.left), right = std::min(r.right, area.right);
            if (left < right) band.spans.emplace_back(left, right);
        }
        if (band.spans.empty()) continue;
        std::sort(band.spans.begin(), band.spans.end());
        std::vector<std::pair<int, int>> merged{band.spans.front()};
        for (const auto& s : band.spans) {
            // Sorting by left edge makes comparing with the last merged span enough. [0, 10) and
            // [10, 25) become [0, 25); the first span meets itself here and changes nothing.
            if (s.first <= merged.back().second) merged.back().second = std::max(merged.back().second, s.second);
            else merged.push_back(s);
        }
        band.spans = std::move(merged);
        // Neighbouring bands with the same spans are one band.
        if (!bands.empty() && bands.back().bottom == band.top && bands.back().spans == band.spans)
            bands.back().bottom = band.bottom;
        else
            bands.push_back(std::move(band));
    }
    return bands;
}

}  // namespace qm
