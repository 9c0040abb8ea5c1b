#include "stitch/StitchCommands.h"

#include "stitch/BestFitSearch.h"
#include "stitch/PictureGrowth.h"
#include "stitch/PictureStatus.h"
#include "stitch/WideSearch.h"

#include <algorithm>
#include <string>

namespace qm {

namespace {

// The second clip of the first row and the first clip of the second row fix the grid's steps.
void learnLayout(GridLayout& layout, const GridCounters& counters, Point clip)
{
    if (counters.hCnt() == 1 && counters.vCnt() == 0 && clip.x != 0) {
        layout.horzStep = clip.x;
        layout.vertErr = clip.y;
    }
    if (counters.hCnt() == 0 && counters.vCnt() == 1 && clip.y != 0) {
        layout.vertStep = clip.y;
        layout.horzErr = clip.x;
    }
}

// At the start of the second row of a grid whose size is known, make room for every row.
void preGrowForAllRows(Bitmap& picture, const GridCounters& counters, Point clip, int clipHeight)
{
    if (counters.hrzP() > 0 && counters.hCnt() == 0 && counters.vertP() > 0 && counters.vCnt() == 1) {
        const std::int64_t allRows = std::int64_t(clip.y) * (counters.vertP() - 1) + clipHeight;
        growPicture(picture, picture.width(), allRows);
    }
}

// Second stage after a poor best fit: moves the Clip where it fits, if anywhere, and returns
// the new count.
std::int64_t wideSearchAfterPoorFit(StitchData& data, const StitchSettings& settings, StitchHost& host,
                                    std::int64_t best, Progress& progress)
{
    const BusyState::Scope searching(data.busy, "wide search");
    host.showStatus("Wide search…");
    host.processEvents();
    const PictureCoverage wholePicture;
    const std::optional<WideFit> fit =
        WideSearch(data.picture, data.clip, data.coverage ? *data.coverage : wholePicture, host.clipPosition(),
                   settings.aErrors, [&] { host.processEvents(); }, progress);
    if (!fit) return best;
    host.moveClipTo(fit->at);
    return fit->count;
}

// The best-fit search, and the wide search where it is on and the best fit is poor; the host
// shows their progress while they run and no longer once they have ended.
std::int64_t searchForFit(StitchData& data, const StitchSettings& settings, StitchHost& host, StitchOutcome& outcome)
{
    Progress progress;
    const WatchedProgress watched(host, progress);
    outcome.searched = true;
    const std::int64_t best = BestFitSearch(SearchRadius, data.picture, data.clip, data.counters.hCnt(), data.layout,
                                            settings.aErrors, host, progress);
    if (best <= settings.aErrors || !settings.wideSearch) return best;
    outcome.wideSearched = true;
    return wideSearchAfterPoorFit(data, settings, host, best, progress);
}

}  // namespace

void JoinClip(StitchData& data, const StitchSettings& settings, StitchHost& host)
{
    const Point at = host.clipPosition();
    Bitmap& picture = data.picture;
    if (data.joinCount == 0) {
        picture.setWidth(1);
        picture.setHeight(1);
        if (settings.paletteDevice && settings.paletteBuffer && !settings.paletteBuffer->empty())
            picture.setPalette(*settings.paletteBuffer);
        if (data.coverage) data.coverage->clear();
    }
    growPicture(picture, std::int64_t(at.x) + data.clip.width(), std::int64_t(at.y) + data.clip.height());
    picture.draw(data.clip, at.x, at.y);
    if (data.coverage) data.coverage->add({at.x, at.y, at.x + data.clip.width(), at.y + data.clip.height()});
    host.setClipShown(false);
    host.setPictureShown(true);
    data.pictureUnsaved = true;
    data.clipAvailable = false;
    RefreshPictureStatus(picture, host);
}

StitchOutcome StitchBClick(StitchData& data, const StitchSettings& settings, StitchHost& host, Prompter& prompter)
{
    StitchOutcome outcome;
    if (data.busy.busy()) return outcome;
    host.setHelpShown(false);
    if (!host.clipShown()) return outcome;
    {
        // Events run during the search and while the question is open: keep the state still.
        const BusyState::Scope searching(data.busy, "best-fit search");
        if (data.joinCount > 0 && settings.autoC && settings.aErrors > 0) {
            host.showStatus("Finding best fit");
            const std::int64_t best = searchForFit(data, settings, host, outcome);
            outcome.mismatches = best;
            if (best > settings.aErrors) {
                host.bringUp();
                if (!prompter.ask("Stitch Error", "Not good match: " + std::to_string(best) + " Errors. Stitch?",
                                  BoxIcon::None, BoxButtons::OkCancel))
                    return outcome;
            }
        }
    }
    const Point at = host.clipPosition();
    learnLayout(data.layout, data.counters, at);
    host.showStatus("Joining clip with picture");
    preGrowForAllRows(data.picture, data.counters, at, data.clip.height());
    JoinClip(data, settings, host);
    ++data.joinCount;
    data.counters.advanceAfterJoin();
    host.setPictureMenuEnabled(true);
    outcome.joined = true;
    return outcome;
}

}  // namespace qm
