#include "platform/SettingsFile.h"

#include "platform/HomeFolder.h"

#include <cstdlib>

namespace qm {

std::string settingsFilePath()
{
    // A relative XDG_CONFIG_HOME is to be ignored, as the base-directory convention says.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base = config && config[0] == '/' ? std::string(config) : homeFolder() + "/.config";
    return base + "/quiltmark/" + SettingsFileName;
}

}  // namespace qm
