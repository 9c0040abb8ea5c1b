#pragma once

#include "stitch/StitchHost.h"

namespace qm {

// The stitch commands run without a window: only the Clip's place and whether it is shown
// are kept; statuses, events and the view are nobody's concern.
class HeadlessStitchHost : public StitchHost {
public:
    void showStatus(const std::string&) override {}
    void processEvents() override {}
    void bringUp() override {}
    Point clipPosition() const override { return clip; }
    void moveClipTo(Point position) override { clip = position; }
    bool clipShown() const override { return shown; }
    void setClipShown(bool value) override { shown = value; }
    void setPictureShown(bool) override {}
    void setHelpShown(bool) override {}
    void setPictureMenuEnabled(bool) override {}
    void setScrollRanges(int, int) override {}
    void setSizeLabels(const std::string&, const std::string&, const std::string&) override {}
    void resetCropMark(int, int) override {}
    void unsetCropMark() override {}
    void clearSaveFileName() override {}

    Point clip;
    bool shown = true;
};

}  // namespace qm
