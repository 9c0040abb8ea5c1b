/*
 * Hands one command to the running program over its socket and turns the outcome into an exit
 * code, with any failure explained on err. The form without a path finds the socket first, then
 * leaves the sending to the other.
 */
#include "app/SecondStart.h"

#include "platform/InstanceChannel.h"

#include <ostream>
#include <string>

namespace qm {

int sendRemoteCommand(RemoteCommand command, const QString& path, std::ostream& err)
{
    const SendResult result = sendToInstance(path, command);
    if (result.delivery == Delivery::Delivered) return 0;
    err << "quiltmark: --" << remoteCommandName(command) << ": ";
    switch (result.delivery) {
    case Delivery::NoInstance: err << "Quiltmark is not running"; break;
    case Delivery::Refused: err << result.reason.toStdString(); break;
    case Delivery::Untrusted: err << "not sent, the channel is not yours alone: " << result.reason.toStdString(); break;
    // Delivered has already returned 0 above, so its label here just completes the switch.
    case Delivery::NoAnswer:
    case Delivery::Delivered: err << result.reason.toStdString(); break;
    }
    err << '\n' << std::flush;
    return 1;
}

int sendRemoteCommand(RemoteCommand command, std::ostream& err)
{
    const SocketPlace place = instanceSocketPlace();
    // A notice is printed but does not stop the command; an empty path does.
    if (!place.notice.isEmpty()) err << "quiltmark: " << place.notice.toStdString() << '\n';
    if (place.path.isEmpty()) {
        err << "quiltmark: --" << remoteCommandName(command)
            << ": not sent, there is no safe place for the channel: " << place.problem.toStdString() << '\n'
            << std::flush;
        return 1;
    }
    return sendRemoteCommand(command, place.path, err);
}

}  // namespace qm
