#pragma once

#include "platform/RemoteCommand.h"

#include <QString>

#include <iosfwd>

namespace qm {

// A start that only hands a command to the running program (`quiltmark --capture`, ...):
// 0 once it took the command, otherwise 1 with the reason on err. The first form sends to the
// socket at path, the second to this user's socket for this desktop.
int sendRemoteCommand(RemoteCommand command, const QString& path, std::ostream& err);
int sendRemoteCommand(RemoteCommand command, std::ostream& err);

}  // namespace qm
