#include "app/CommandLine.h"

#include <cctype>

namespace qm {

SwitchMatch FindSwitch(const std::vector<std::string>& parameters, char letter)
{
    const auto upper = [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); };
    for (const std::string& p : parameters) {
        if (p.size() < 2 || (p[0] != '-' && p[0] != '/')) continue;
        if (upper(p[1]) == upper(letter)) return {true, p.substr(2)};
    }
    return {};
}

}  // namespace qm
