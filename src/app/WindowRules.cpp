/*
 * Works out the window's caption, bitmap format, visible side panel groups and help text from the
 * arguments alone, without touching a window or keeping state.
 */
#include "app/WindowRules.h"

namespace qm {

std::string captionText(const std::string& currentSet, const std::string& message, const std::string& note)
{
    const std::string settings = currentSet == DefaultSettingsSet ? std::string() : ", Settings: " + currentSet;
    std::string caption = std::string(ProgramTitle) + " " + settings;
    if (!message.empty()) caption += " [" + message + "]";
    if (!note.empty()) caption += " (" + note + ")";
    return caption;
}

PixelFormat pixelFormatForDisplay(std::uint64_t colorCount, bool paletteDevice)
{
    // A palette device gets 8 bits whatever its colour count. The limits below are exclusive:
    // 65536 colours give Bit16 and 256 give Bit8.
    if (paletteDevice) return PixelFormat::Bit8;
    if (colorCount > 65536) return PixelFormat::Bit24;
    if (colorCount > 256) return PixelFormat::Bit16;
    return PixelFormat::Bit8;
}

SidePanelVisibility sidePanelVisibility(int h, int initialHeight, int statusHeight, int settingsHeight)
{
    // As the window shrinks, status goes first, then settings, then move. With heights 500, 100
    // and 80 the limits are 500, 400 and 320, so a window of 450 hides status and shows the other
    // two.
    return {h > initialHeight, h > initialHeight - statusHeight, h > initialHeight - statusHeight - settingsHeight};
}

const char* keyboardHelpText()
{
    // A string literal, so the pointer stays valid and must not be freed.
    return "--- Keyboard Help ---\n"
           "Ctlr+C: Copy to clipboard\n"
           "Ctrl+V: Paste from clipboard\n"
           "Ctrl+T: Get clip from Twain device.\n"
           "H: Hide\n"
           "R: Reset Row/Column Counters\n"
           "N: New Row\n"
           "C / Print+Scrn: Capture\n"
           "\n"
           "--- When clip is available ---\n"
           "A: Move clip left\n"
           "Z: Move clip down\n"
           "S: Move clip right\n"
           "W: Move clip up\n"
           "J: Join\n"
           "F: Flash\n"
           "\n"
           "--- Move Image Cropping Area ---\n"
           "Use A/Z/S/W to move upper left corner\n"
           "Use Ctrl + A/Z/S/W to move lower right corner\n"
           "\n"
           "- Use quick buttons and popup menus for other functions -\n"
           "\n"
           " \n"
           " ";
}

}  // namespace qm
