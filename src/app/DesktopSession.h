#pragma once

namespace qm {

// The kind of desktop the program shows on, from its environment.
enum class DesktopSession {
    Wayland,  // screen grabs through the desktop portal, Qt on Wayland
    X11,      // screen grabs and Print Screen through the X server
    None,     // no display at all
};

// WAYLAND_DISPLAY set or XDG_SESSION_TYPE "wayland" makes a Wayland session, else DISPLAY an X11
// one. (Null or empty values count as unset.)
DesktopSession desktopSession(const char* waylandDisplay, const char* sessionType, const char* display);
DesktopSession desktopSessionFromEnvironment();

}  // namespace qm
