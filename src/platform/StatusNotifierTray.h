#pragma once

namespace qm {

// Whether the desktop's tray is a StatusNotifier host (swaybar, KDE's, GNOME's AppIndicator
// extension): the toolkit then shows the tray icon there, and the tray sends a single
// activation for a click, never a double-click.
bool statusNotifierTrayInUse();

}  // namespace qm
