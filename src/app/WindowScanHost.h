#pragma once

#include "scan/QtEventWait.h"
#include "scan/ScanCommands.h"

namespace qm {

class T_Form1;

// The window as the scanner acquisition sees it. It stands apart from the window's other
// host roles because its wait blocks for events and its Clip is presented without scrolling.
class WindowScanHost : public ScanHost {
public:
    explicit WindowScanHost(T_Form1& form) : form_(form) {}
    void processEvents() override { wait_.processEvents(); }
    void wake() override { wait_.wake(); }
    bool quitRequested() const override;
    void hideHelp() override;
    void hideClip() override;
    void presentClip() override;
    void bringUp() override;

private:
    T_Form1& form_;
    QtEventWait wait_;
};

}  // namespace qm
