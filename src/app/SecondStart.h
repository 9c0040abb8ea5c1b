#pragma once

#include "platform/RemoteCommand.h"

namespace qm {

// A start that only hands a command to the running program (`quiltmark --capture`, ...):
// 0 once it took the command, otherwise 1 with the reason on standard error.
int sendRemoteCommand(RemoteCommand command);

}  // namespace qm
