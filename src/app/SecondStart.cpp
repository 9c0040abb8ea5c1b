/*
 * Hands one command to the running program over its socket and turns the outcome into an exit
 * code, with a message of its own for each of the two failures.
 */
#include "app/SecondStart.h"

#include "platform/InstanceChannel.h"

#include <cstdio>
#include <string>

namespace qm {

int sendRemoteCommand(RemoteCommand command)
{
    const std::string name(remoteCommandName(command));
    switch (sendToInstance(instanceSocketName(), command)) {
    case Delivery::Delivered: return 0;
    case Delivery::NoInstance:
        std::fprintf(stderr, "quiltmark: --%s: Quiltmark is not running\n", name.c_str());
        return 1;
    case Delivery::NoAnswer: break;
    }
    std::fprintf(stderr, "quiltmark: --%s: the running Quiltmark did not take the command\n", name.c_str());
    return 1;
}

}  // namespace qm
