// Commands from other processes: each runs the handler of the control that does the same. Whether
// a command is taken is decided at once, so that the sender learns it; the command itself runs
// once the sender has its answer (a capture waits its Delay, a join may ask a question).
#include "app/T_Form1.h"

#include "capture/CaptureCommand.h"
#include "platform/RemoteCommand.h"

#include <QTimer>

namespace qm {

std::optional<std::string> T_Form1::RemoteCommandReceived(RemoteCommand command)
{
    if (exitRequested_) return "Quiltmark is exiting";
    const auto soon = [this](std::function<void()> work) {
        QTimer::singleShot(0, this, [this, work = std::move(work)] { runCommand(work); });
    };
    switch (command) {
    // A desktop shortcut stands in for the Print Screen key: in Auto mode it joins too. While the
    // program is busy the press waits its turn, as a key press would, unless the queue is full.
    case RemoteCommand::Capture:
        if (busy_.busy() || runningWaitingInput_) {
            if (busy_.waiting() >= BusyState::MaxWaiting)
                return "Quiltmark is busy: " + std::to_string(BusyState::MaxWaiting) + " captures already waiting";
            runCommand([this] { HotKeyPressed(PrintScreenHotKeyId); });
        } else {
            soon([this] { HotKeyPressed(PrintScreenHotKeyId); });
        }
        return std::nullopt;
    case RemoteCommand::Show: Show1Click(); return std::nullopt;
    case RemoteCommand::Hide: Hide1Click(); return std::nullopt;
    case RemoteCommand::Stitch:
        if (busy_.busy()) return "Quiltmark is busy: " + busy_.reason();
        if (!clipShown()) return std::string("there is no Clip to combine with the Picture");
        soon([this] { StitchBClick(); });
        return std::nullopt;
    case RemoteCommand::Exit: soon([this] { Exit1Click(); }); return std::nullopt;
    }
    return "unknown command";
}

}  // namespace qm
