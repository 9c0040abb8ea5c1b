#pragma once

#include "scan/QtEventWait.h"
#include "scan/ScanCommands.h"

#include <QPointer>
#include <QProgressDialog>


namespace qm {

class T_Form1;

// The window as the scanner acquisition sees it. It stands apart from the window's other
// host roles because its wait blocks for events and its Clip is presented without scrolling.
// A SANE scan shows a small progress window with a Cancel button; Escape in it or in the main
// window cancels too.
class WindowScanHost : public ScanHost {
public:
    explicit WindowScanHost(T_Form1& form) : form_(form) {}
    ~WindowScanHost() override;
    void processEvents() override { wait_.processEvents(); }
    void wake() override { wait_.wake(); }
    bool quitRequested() const override;
    void hideHelp() override;
    void hideClip() override;
    void presentClip() override;
    void bringUp() override;
    void scanStarted(const std::string& device) override;
    void scanProgress(long long rowsRead, long long rowsExpected) override;
    bool cancelRequested() const override;
    void scanEnded() override;

    // Escape in the main window while a scan runs.
    void cancelScan() { cancelled_ = true; }
    bool scanning() const { return progress_ != nullptr; }

private:
    T_Form1& form_;
    QtEventWait wait_;
    QPointer<QProgressDialog> progress_;
    bool cancelled_ = false;
};

}  // namespace qm
