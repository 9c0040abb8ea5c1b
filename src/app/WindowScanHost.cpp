#include "app/WindowScanHost.h"

#include "app/T_Form1.h"

namespace qm {

bool WindowScanHost::quitRequested() const { return form_.exitRequested(); }
void WindowScanHost::hideHelp() { form_.setHelpShown(false); }
void WindowScanHost::hideClip() { form_.setClipShown(false); }
void WindowScanHost::presentClip() { form_.PresentClip(false); }
void WindowScanHost::bringUp() { form_.BringUp(); }

}  // namespace qm
