// Commands from other processes: each runs the handler of the control that does the same.
#include "app/T_Form1.h"

#include "capture/CaptureCommand.h"
#include "platform/RemoteCommand.h"

namespace qm {

void T_Form1::RemoteCommandReceived(RemoteCommand command)
{
    switch (command) {
    // A desktop shortcut stands in for the Print Screen key: in Auto mode it joins too.
    case RemoteCommand::Capture: runCommand([this] { HotKeyPressed(PrintScreenHotKeyId); }); break;
    case RemoteCommand::Show: Show1Click(); break;
    case RemoteCommand::Hide: Hide1Click(); break;
    case RemoteCommand::Stitch: runCommand([this] { StitchBClick(); }); break;
    case RemoteCommand::Exit: Exit1Click(); break;
    }
}

}  // namespace qm
