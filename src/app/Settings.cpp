/*
 * Keeps named sets of settings in an ini file, one section per set, and carries out the commands
 * that switch to a set or delete one. CAPTUREINFO has two roles: it is the default set, and its
 * "Current Set" key names the active one. Loading and saving use the same key strings, so a key
 * renamed on one side alone would fall back to its default at the next load. The switch command
 * stores the old set through the host, then loads the new one and has the host apply it, in that
 * order.
 */
#include "app/Settings.h"

#include "core/CommandError.h"
#include "files/SaveCommand.h"
#include "platform/IniFile.h"
#include "platform/Prompter.h"

#include <algorithm>

namespace qm {

namespace {

// Trims spaces and tabs only, at the ends: "  a b " has its first other character at 2 and its
// last at 4, so substr(2, 3) gives "a b".
std::string withoutSurroundingBlanks(const std::string& s)
{
    const std::size_t first = s.find_first_not_of(" \t");
    // For an empty or all-blank string, substr would throw std::out_of_range on npos.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// Fields not set here keep the initialisers in Settings, such as a delay of 250.
Settings defaultSettings(int screenWidth, int screenHeight, PixelFormat displayFormat)
{
    Settings s;
    s.captureRect = fullScreenRect(screenWidth, screenHeight);
    s.pixelFormat = displayFormat;
    return s;
}

Settings LoadSettings(const std::string& iniPath, bool readCurrentSet, std::string& currentSet, const Settings& d)
{
    const IniFile ini(iniPath);
    if (readCurrentSet) {
        const std::string name = ini.readString(CaptureInfoSection, "Current Set", CaptureInfoSection);
        currentSet = IniDocument::canHoldSectionName(name) ? name : CaptureInfoSection;
    }
    // With readCurrentSet false, this is the caller's name, used unchecked.
    const std::string& set = currentSet;
    auto integer = [&](const char* key, std::int32_t fallback) { return ini.readInteger(set, key, fallback); };
    // The fallback is clamped as well as the value read: a Delay of 0 becomes 1, and 20000 becomes
    // 10000.
    auto limited = [&](const char* key, std::int32_t fallback, std::int32_t low, std::int32_t high) {
        return std::clamp(integer(key, fallback), low, high);
    };

    Settings s;
    s.captureRect.top = integer("Crop Top", d.captureRect.top);
    s.captureRect.left = integer("Crop Left", d.captureRect.left);
    s.captureRect.right = integer("Crop Right", d.captureRect.right);
    s.captureRect.bottom = integer("Crop Bottom", d.captureRect.bottom);
    s.layout.horzStep = integer("Horz Step", d.layout.horzStep);
    s.layout.vertStep = integer("Vert Step", d.layout.vertStep);
    s.layout.horzErr = integer("Horz Err", d.layout.horzErr);
    s.layout.vertErr = integer("Vert Err", d.layout.vertErr);
    s.delay = limited("Delay", d.delay, 1, 10000);
    s.horzPanes = limited("Horz Panes", d.horzPanes, CounterMin, CounterMax);
    s.autoMode = ini.readBool(set, "Auto Mode", d.autoMode);
    s.popUp = ini.readBool(set, "Pop Up", d.popUp);
    s.maxAutoError = integer("Max Auto Error", d.maxAutoError);
    s.loadDir = ini.readString(set, "LoadDir", d.loadDir);
    s.saveDir = ini.readString(set, "SaveDir", d.saveDir);
    s.scanSource = ini.readString(set, "Scan Source", d.scanSource);
    s.captureType = integer("Capture Type", d.captureType);
    // Below 0 there is no reduction method either: the nearest one is 0. Exactly 10 keeps
    // every colour; other values above the table keep the meaning they always had.
    s.reduction8 = limitedReduction(integer("Reduction8", d.reduction8), 8);
    s.reduction24 = limitedReduction(integer("Reduction24", d.reduction24), 9);
    s.noBmpConvert = ini.readBool(set, "No BMP Convert", d.noBmpConvert);
    s.useDDB = ini.readBool(set, "Use DDB", d.useDDB);
    // A number that names no pixel format keeps the display's own choice.
    const std::int32_t format = integer("Pixel Format", std::int32_t(d.pixelFormat));
    s.pixelFormat = isValidPixelFormat(format) ? PixelFormat(format) : d.pixelFormat;
    s.wideSearch = ini.readBool(set, "Wide Search", d.wideSearch);
    return s;
}

void SaveSettings(const std::string& iniPath, const std::string& currentSet, const Settings& s, bool freeRowLength)
{
    // One write under the file's lock: another instance exiting at the same moment keeps the
    // sets it wrote, and only the active set's keys (and which set is active) are this one's.
    IniFile(iniPath).update([&](IniDocument& ini) {
        const auto integer = [&](const char* key, std::int32_t value) { ini.setValue(currentSet, key, std::to_string(value)); };
        const auto boolean = [&](const char* key, bool value) { ini.setValue(currentSet, key, value ? "1" : "0"); };
        ini.setValue(CaptureInfoSection, "Current Set", currentSet);
        integer("Crop Top", s.captureRect.top);
        integer("Crop Left", s.captureRect.left);
        integer("Crop Right", s.captureRect.right);
        integer("Crop Bottom", s.captureRect.bottom);
        integer("Horz Step", s.layout.horzStep);
        integer("Vert Step", s.layout.vertStep);
        integer("Horz Err", s.layout.horzErr);
        integer("Vert Err", s.layout.vertErr);
        integer("Delay", s.delay);
        // With a free row length the pane count itself is not kept: 5 panes are written as 0, and
        // the next load gives 0.
        integer("Horz Panes", freeRowLength ? 0 : s.horzPanes);
        boolean("Auto Mode", s.autoMode);
        boolean("Pop Up", s.popUp);
        integer("Max Auto Error", s.maxAutoError);
        // An empty string writes no key, so a value the set already has in the file stays there.
        if (!s.loadDir.empty()) ini.setValue(currentSet, "LoadDir", s.loadDir);
        if (!s.saveDir.empty()) ini.setValue(currentSet, "SaveDir", s.saveDir);
        if (!s.scanSource.empty()) ini.setValue(currentSet, "Scan Source", s.scanSource);
    });
}

void removeSettingsLeftovers(const std::string& iniPath) { IniFile::removeLeftovers(iniPath); }

std::string settingsFileProblem(const std::string& iniPath)
{
    const IniFile ini(iniPath);
    if (ini.problem().empty()) return {};
    return "The settings file " + iniPath + " cannot be read (" + ini.problem() +
           "). The program starts with its defaults and leaves the file as it is.";
}

// Reads the sections anew at each call, so the list includes sets added since the last one. The
// result does not tell Ok from Cancel.
std::string ChooseSettingsSet(const std::string& iniPath, const std::string& currentSet, SettingsSetChooser& chooser)
{
    const std::vector<std::string> names = IniFile(iniPath).sections();
    return chooser.chooseSettingsSet(names, currentSet);
}

// Cancel is not tested for: TSetForm then puts back the name it opened with, so the active set is
// normally stored and loaded again.
void SelectSettings1Click(const std::string& iniPath, const Settings& defaults, std::string& currentSet,
                          SettingsSetChooser& chooser, SettingsHost& host)
{
    std::string name = withoutSurroundingBlanks(ChooseSettingsSet(iniPath, currentSet, chooser));
    std::replace(name.begin(), name.end(), '=', '-');
    if (!IniDocument::canHoldSectionName(name))
        throw CommandError("A settings set needs a name, without \"]\" and without line breaks");
    // Must come before currentSet changes, as the values in force belong to the old set. If this
    // throws, currentSet still names that set.
    host.storeSettings(currentSet, name);
    currentSet = name;
    // Read after the store, so choosing the active set again loads what was just written. A new
    // name has no keys yet and gets the defaults.
    const Settings settings = LoadSettings(iniPath, false, currentSet, defaults);
    host.applySettings(settings);
    // Whatever UseDDB says: the set's format is what the user asked for now.
    host.convertBitmaps(settings.pixelFormat);
    // Needs applySettings first: the window takes the rectangle from its own settings.
    host.placeOverCaptureRect();
    host.showCaption();
}

void DeleteSettings1Click(const std::string& iniPath, const std::string& currentSet, SettingsSetChooser& chooser,
                          Prompter& prompter)
{
    const std::string name = ChooseSettingsSet(iniPath, currentSet, chooser);
    // Ok clears the remembered text, which is the only sign of how the chooser closed, so it is
    // read after the chooser returns.
    const bool okPressed = chooser.rememberedText().empty();
    if (!okPressed || !IniDocument::canHoldSectionName(name)) return;
    // Erasing CAPTUREINFO would lose "Current Set", and an erased active set would be written
    // again by the next save.
    if (IniDocument::sameName(name, CaptureInfoSection) || IniDocument::sameName(name, currentSet)) return;
    if (!prompter.ask("Delete Section", "Delete section " + name, BoxIcon::None, BoxButtons::OkCancel)) return;
    IniFile(iniPath).eraseSection(name);
}

}  // namespace qm
