#pragma once

#include "FakeStitchHost.h"
#include "TestImages.h"
#include "stitch/ClipGrid.h"
#include "stitch/StitchCommands.h"

namespace qm::test {

// The window's state as the stitch commands see it, with a fake window and prompter.
struct StitchFixture {
    Bitmap picture{0, 0, PixelFormat::Bit32};
    Bitmap clip{0, 0, PixelFormat::Bit32};
    GridCounters counters;
    GridLayout layout;
    std::int32_t joinCount = 0;
    bool pictureUnsaved = false;
    bool clipAvailable = false;
    BusyState busy;
    PictureCoverage coverage;
    StitchData data{picture, clip, counters, layout, joinCount, pictureUnsaved, clipAvailable, busy, &coverage};
    StitchSettings settings;
    FakeStitchHost host;
    FakePrompter prompter;

    // The row length starts free, as with a settings file that stores none.
    StitchFixture() { counters.loadHrzP(0); }

    // A new Clip shown at the current cell, as every clip source does.
    void present(Bitmap newClip)
    {
        clip = std::move(newClip);
        host.clip = counters.nextCell(layout);
        host.clipVisible = true;
        clipAvailable = true;
    }
    void presentAt(Bitmap newClip, Point at)
    {
        present(std::move(newClip));
        host.clip = at;
    }
    void stitch() { StitchBClick(data, settings, host, prompter); }
};

}  // namespace qm::test
