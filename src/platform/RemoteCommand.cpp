/*
 * Maps remote commands to their words and back through one table, and searches a parameter list
 * for the first such switch.
 */
#include "platform/RemoteCommand.h"

#include <array>
#include <utility>

namespace qm {

namespace {

// A new command needs an entry here and a larger array size; without an entry its name is empty
// and it is never found.
constexpr std::array<std::pair<RemoteCommand, std::string_view>, 5> Names{{
    {RemoteCommand::Capture, "capture"},
    {RemoteCommand::Show, "show"},
    {RemoteCommand::Hide, "hide"},
    {RemoteCommand::Stitch, "stitch"},
    {RemoteCommand::Exit, "exit"},
}};

}  // namespace

std::string_view remoteCommandName(RemoteCommand command)
{
    for (const auto& [c, name] : Names)
        if (c == command) return name;
    return {};
}

std::optional<RemoteCommand> remoteCommandFromName(std::string_view name)
{
    for (const auto& [c, n] : Names)
        if (n == name) return c;
    return std::nullopt;
}

std::optional<RemoteCommand> findRemoteCommand(const std::vector<std::string>& parameters)
{
    for (const std::string& p : parameters) {
        const std::string_view s(p);
        // A bare "--" is passed over, and an unknown switch does not end the search.
        if (s.size() > 2 && s.substr(0, 2) == "--")
            if (auto c = remoteCommandFromName(s.substr(2))) return c;
    }
    return std::nullopt;
}

}  // namespace qm
