#pragma once

#include "core/Progress.h"
#include "stitch/ClipGrid.h"

#include <string>

namespace qm {

// What the stitch commands need the main window to do while they run. The window implements
// it over its controls; tests use a fake. The searches report how far they have come to the
// Progress the host watches, and the window shows it whenever it lets events run.
class StitchHost : public ProgressWatcher {
public:
    virtual ~StitchHost() = default;

    // The caption status.
    virtual void showStatus(const std::string& status) = 0;
    // Lets pending user-interface events run (repaints, input).
    virtual void processEvents() = 0;
    // Shows the window, in front.
    virtual void bringUp() = 0;

    // ClipX, ClipY: the Clip's top-left pixel in Picture coordinates.
    virtual Point clipPosition() const = 0;
    virtual void moveClipTo(Point position) = 0;

    virtual bool clipShown() const = 0;
    virtual void setClipShown(bool shown) = 0;
    virtual void setPictureShown(bool shown) = 0;
    // The keyboard help memo.
    virtual void setHelpShown(bool shown) = 0;
    // Whether the Picture's popup menu opens on a right-click.
    virtual void setPictureMenuEnabled(bool enabled) = 0;

    // The scroll box's horizontal and vertical ranges.
    virtual void setScrollRanges(int width, int height) = 0;
    // The labels of the Status box.
    virtual void setSizeLabels(const std::string& width, const std::string& height, const std::string& area) = 0;
    // Puts the crop mark over the whole Picture, keeping whether it is set and shown.
    virtual void resetCropMark(int pictureWidth, int pictureHeight) = 0;
    // Unsets the crop mark and hides it.
    virtual void unsetCropMark() = 0;
    // Forgets the file name the save dialog remembers.
    virtual void clearSaveFileName() = 0;
    // A line in the Status box about what the last search or capture found; empty clears it.
    virtual void showNotice(const std::string& notice) { (void)notice; }
    // The Picture grew to the left and upwards: all it holds moved by (dx, dy), and the view
    // follows so that it keeps showing the same content.
    virtual void pictureMoved(int dx, int dy) { (void)dx, (void)dy; }
};

}  // namespace qm
