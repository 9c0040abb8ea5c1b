#pragma once

#include <string>

namespace qm {

inline constexpr const char* SettingsFileName = "dedizizu.ini";

// $XDG_CONFIG_HOME/quiltmark/dedizizu.ini, or ~/.config/quiltmark/dedizizu.ini: the one
// settings file every run of the program shares, the window's and the command line's. The
// folder is made by the first write.
std::string settingsFilePath();

}  // namespace qm
