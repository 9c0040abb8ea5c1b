#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm {

struct SwitchMatch {
    bool found = false;
    std::string rest;  // the parameter after its second character
};

// Looks for a switch "-X..." or "/X..." (X compared without regard to case) among the
// parameters, the program's own path not included; the first match wins.
SwitchMatch FindSwitch(const std::vector<std::string>& parameters, char letter);

// The program's name and version, one line.
std::string versionText();

// How to start the program.
std::string usageText();

// What "--version" or "--help" asks for, to be printed before the program ends without opening
// a window; nothing when neither is among the parameters.
std::optional<std::string> informationRequested(const std::vector<std::string>& parameters);

}  // namespace qm
