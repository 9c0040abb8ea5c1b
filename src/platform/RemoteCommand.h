#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// What another process can ask the running program to do (what a desktop shortcut runs where
// no global key grab exists).
enum class RemoteCommand { Capture, Show, Hide, Stitch, Exit };

// The command's word on the wire and, with "--" before it, on the command line.
std::string_view remoteCommandName(RemoteCommand command);
std::optional<RemoteCommand> remoteCommandFromName(std::string_view name);

// The first parameter that is a remote command switch ("--capture", "--show", ...).
std::optional<RemoteCommand> findRemoteCommand(const std::vector<std::string>& parameters);

}  // namespace qm
