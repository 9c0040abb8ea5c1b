/*
 * Classifies the desktop session from three environment values, kept as arguments so the decision
 * itself reads no environment.
 */
#include "app/DesktopSession.h"

#include <cstdlib>
#include <cstring>

namespace qm {

DesktopSession desktopSession(const char* waylandDisplay, const char* sessionType, const char* display)
{
    const auto set = [](const char* v) { return v && *v; };
    // Wayland is tested first, so it wins even when DISPLAY is also set.
    if (set(waylandDisplay) || (sessionType && std::strcmp(sessionType, "wayland") == 0)) return DesktopSession::Wayland;
    return set(display) ? DesktopSession::X11 : DesktopSession::None;
}

DesktopSession desktopSessionFromEnvironment()
{
    return desktopSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"), std::getenv("DISPLAY"));
}

}  // namespace qm
