#pragma once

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

}  // namespace qm
