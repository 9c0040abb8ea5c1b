#pragma once

#include "image/Bitmap.h"
#include "platform/SettingsFile.h"
#include "stitch/ClipGrid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

class Prompter;

// The section that names the active set and is also the default set.
inline constexpr const char* CaptureInfoSection = "CAPTUREINFO";

// Every value of a settings set.
struct Settings {
    Rect captureRect;
    GridLayout layout;
    int delay = 250;          // Delay spin edit, 1 to 10000 ms
    int horzPanes = 1;        // HrzP spin edit, 0 to 99; 0 means the row length is free
    bool autoMode = false;    // AutoC
    bool popUp = true;        // PopupC
    std::int32_t maxAutoError = 0;  // AErrors
    std::string loadDir;
    std::string saveDir;
    std::string scanSource;  // the scanner Acquire uses: empty for TWAIN's default source
    std::int32_t captureType = 1;
    std::uint8_t reduction8 = 7;   // 0 to 8
    std::uint8_t reduction24 = 7;  // 0 to 9
    bool noBmpConvert = false;
    bool useDDB = false;
    PixelFormat pixelFormat = PixelFormat::Bit24;
    bool wideSearch = true;  // look over the whole Picture when the best fit is poor
    bool operator==(const Settings&) const = default;
};

// What a set holds before the file says otherwise: the whole screen as CaptureRect and the
// pixel format chosen from the display.
Settings defaultSettings(int screenWidth, int screenHeight, PixelFormat displayFormat);

// Reads the active set. With readCurrentSet the set's name is first taken from "Current Set" of
// CAPTUREINFO (a name the file could not hold as a section falls back to CAPTUREINFO). Missing keys
// and values that are not integers take the value in defaults; values beyond their limits take the
// nearest limit. The window's FreeRowLength follows: set exactly when horzPanes is 0.
Settings LoadSettings(const std::string& iniPath, bool readCurrentSet, std::string& currentSet,
                      const Settings& defaults);

// Writes "Current Set" and the active set's values into the file in one atomic write, under the
// lock other instances take too: the other sets, and what other instances wrote to them since
// this one read the file, stay as they are on disk. "Horz Panes" is 0 while freeRowLength is
// set. A failed write throws CommandError("Unable to write to FILE...") and writes nothing.
void SaveSettings(const std::string& iniPath, const std::string& currentSet, const Settings& settings,
                  bool freeRowLength);

// Empty when the settings file was read or is missing; else the message that says it is there
// but cannot be read (or is far larger than a settings file) and is left alone.
std::string settingsFileProblem(const std::string& iniPath);

// At start-up: removes the temporary files an Exit that was killed left beside the settings file.
void removeSettingsLeftovers(const std::string& iniPath);

// The chooser dialog, as the settings commands see it.
class SettingsSetChooser {
public:
    virtual ~SettingsSetChooser() = default;
    // Lists names, puts current into the edit field, shows the chooser modally and returns the
    // edit field's text once it has closed.
    virtual std::string chooseSettingsSet(const std::vector<std::string>& names, const std::string& current) = 0;
    // The text the chooser remembered when it opened; Ok empties it, Cancel leaves it.
    virtual std::string rememberedText() const = 0;
};

// What the "Select Settings" command does to the window after loading a set.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;
    // Puts the set into the window's state and controls; FreeRowLength := horzPanes is 0.
    virtual void applySettings(const Settings& settings) = 0;
    // Gives the Picture and Clip bitmaps this format, converting their content.
    virtual void convertBitmaps(PixelFormat format) = 0;
    // Places the window exactly over the (new) CaptureRect.
    virtual void placeOverCaptureRect() = 0;
    // Writes the values in force to the set's section of the settings file, as Exit does, and
    // records nextActive as the active set.
    virtual void storeSettings(const std::string& set, const std::string& nextActive) = 0;
    // Shows the caption again, with the active set's name and the status it had.
    virtual void showCaption() = 0;
};

// Shows the chooser with the file's sections and CurrentSet; returns the chosen or typed name.
std::string ChooseSettingsSet(const std::string& iniPath, const std::string& currentSet, SettingsSetChooser& chooser);

// Tray menu "Select Settings": the values in force are first stored in the active set, so that
// nothing changed in it is lost by coming back to it later; then the chosen name (blanks around
// it dropped, "=" turned into "-") becomes CurrentSet and its values are loaded and applied. A
// name the file cannot hold as a section throws CommandError before anything changes.
void SelectSettings1Click(const std::string& iniPath, const Settings& defaults, std::string& currentSet,
                          SettingsSetChooser& chooser, SettingsHost& host);

// Tray menu "Delete Settings": after Ok, and unless the name is CAPTUREINFO or the active set,
// asks "Delete section NAME" and on OK erases that section. Every refusal is silent.
void DeleteSettings1Click(const std::string& iniPath, const std::string& currentSet, SettingsSetChooser& chooser,
                          Prompter& prompter);

}  // namespace qm
