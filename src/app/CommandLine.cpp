/*
 * Interprets start-up parameters without acting on them: one search finds single-letter switches,
 * another picks the text to print for version or help requests. Both scan in order and stop at the
 * first match.
 */
#include "app/CommandLine.h"

#include <cctype>

namespace qm {

SwitchMatch FindSwitch(const std::vector<std::string>& parameters, char letter)
{
    // toupper is undefined for negative values other than EOF, so a char that may be signed is
    // cast first.
    const auto upper = [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); };
    for (const std::string& p : parameters) {
        if (p.size() < 2 || (p[0] != '-' && p[0] != '/')) continue;
        // Only the second character is compared, so "/hidden" matches 'h' with rest "idden", while
        // "--help" does not, its second character being '-'.
        if (upper(p[1]) == upper(letter)) return {true, p.substr(2)};
    }
    return {};
}

std::string versionText() { return std::string("Quiltmark ") + QUILTMARK_VERSION + "\n"; }

std::string usageText()
{
    return "Usage: quiltmark [-h]\n"
           "       quiltmark --capture | --show | --hide | --stitch | --exit\n"
           "       quiltmark stitch [options] CLIP... -o PICTURE\n"
           "       quiltmark --help | --version\n"
           "\n"
           "Stitches screen clips into one picture, larger than the screen if need be. Without\n"
           "options the main window opens over the capture rectangle (it needs an X11 or Wayland\n"
           "desktop).\n"
           "\n"
           "  -h         start hidden: only the tray icon shows (also -H, /h, /H, /hidden)\n"
           "  --capture, --show, --hide, --stitch, --exit\n"
           "             hand that command to the running program\n"
           "  stitch     join clip files into one picture file, without a window or a display;\n"
           "             quiltmark stitch --help tells more\n"
           "  --help     print this text and exit\n"
           "  --version  print the program's name and version and exit\n";
}

std::optional<std::string> informationRequested(const std::vector<std::string>& parameters)
{
    // Order decides when both are given: "--help --version" yields the usage text.
    for (const std::string& p : parameters) {
        if (p == "--version") return versionText();
        if (p == "--help") return usageText();
    }
    return std::nullopt;
}

}  // namespace qm
