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

std::string versionText() { return std::string("Quiltmark ") + QUILTMARK_VERSION + "\n"; }

std::string usageText()
{
    return "Usage: quiltmark [-h]\n"
           "       quiltmark --help | --version\n"
           "\n"
           "Stitches screen clips into one picture. Without options the main window opens over\n"
           "the capture rectangle.\n"
           "\n"
           "  -h         start hidden: only the tray icon shows (also -H, /h, /H, /hidden)\n"
           "  --help     print this text and exit\n"
           "  --version  print the program's name and version and exit\n";
}

std::optional<std::string> informationRequested(const std::vector<std::string>& parameters)
{
    for (const std::string& p : parameters) {
        if (p == "--version") return versionText();
        if (p == "--help") return usageText();
    }
    return std::nullopt;
}

}  // namespace qm
