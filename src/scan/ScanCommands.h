#pragma once

#include "image/Bitmap.h"
#include "scan/ScanProgress.h"
#include "scan/TwainEventLoop.h"

#include <string>

namespace qm {

class SaneScanner;
class ScanSourceChooser;
class TwainKit;

// What the acquire command needs of the main window. The event loop part serves the wait while
// the source's dialog is open or a SANE scan is read; the progress part shows a SANE scan.
class ScanHost : public TwainEventLoop, public ScanProgress {
public:
    // Hides the keyboard help memo.
    virtual void hideHelp() = 0;
    // Hides the Clip control; the Clip bitmap and ClipAvailable stay as they are.
    virtual void hideClip() = 0;
    // PresentClip without scrolling to the Clip: place it at the counters' grid cell, widen the
    // scroll ranges, show it, show the status "Clip available" and set ClipAvailable.
    virtual void presentClip() = 0;
    // Shows the main window and puts it in front.
    virtual void bringUp() = 0;
};

// The two scanner backends behind the scanner commands.
struct Scanners {
    TwainKit& twain;
    SaneScanner& sane;
    ScanSourceChooser& chooser;  // the dialog the TWAIN kit was made with
};

// Acquire: the last image of an acquisition from the default source becomes the Clip, drawn
// into a Clip of clipFormat, the format the program chose for new pixels (never one a loaded
// picture left). An acquisition without an image leaves the Clip hidden and unchanged.
void Aquire1Click(TwainKit& kit, Bitmap& clip, PixelFormat clipFormat, ScanHost& host);
// Acquire from the scanner scanSource names: a SANE device, or TWAIN's default source when empty.
void Aquire1Click(Scanners scanners, const std::string& scanSource, Bitmap& clip, PixelFormat clipFormat,
                  ScanHost& host);

// Select Source: the user picks the default source.
void SelectSource1Click(TwainKit& kit);
// Select Source among the TWAIN sources and the SANE devices. Picking a TWAIN source makes it
// the Source Manager's default and empties scanSource; picking a SANE device puts it in
// scanSource. Without SANE this is the TWAIN-only command.
void SelectSource1Click(Scanners scanners, std::string& scanSource);

}  // namespace qm
