#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <string>

namespace qm {

inline constexpr const char* ProgramTitle = "Quiltmark";
inline constexpr const char* DefaultSettingsSet = "CAPTUREINFO";
inline constexpr const char* PrintScreenTakenText =
    "Print Screen is used by another program; capture with C, the tray menu or the Capture button";
// Said once in a Wayland session, after the first capture from the tray's menu.
inline constexpr const char* TrayClipboardText =
    "the desktop may keep a capture from the tray menu off the clipboard (it takes content only from the "
    "program that had the last input); the Clip is in the window, and Ctrl+C there copies the Picture";
// The status at start-up on a desktop without a tray, where nothing on the screen brings a hidden
// window back.
inline constexpr const char* NoTrayStatus = "Empty; no tray: after H, quiltmark --show brings the window back";

// The caption: the program name, the settings set unless it is the default one, the status in
// brackets, and in parentheses a note such as what keeps the program busy.
std::string captionText(const std::string& currentSet, const std::string& message, const std::string& note = {});

// The pixel format of new Picture and Clip bitmaps, from the display.
PixelFormat pixelFormatForDisplay(std::uint64_t colorCount, bool paletteDevice);

// Which group boxes of the side panel a window of this height shows; the buttons always show.
struct SidePanelVisibility {
    bool status = false;
    bool settings = false;
    bool move = false;
    bool operator==(const SidePanelVisibility&) const = default;
};
SidePanelVisibility sidePanelVisibility(int h, int initialHeight, int statusHeight, int settingsHeight);

// The keyboard help shown while the Picture is empty: 25 lines.
const char* keyboardHelpText();

}  // namespace qm
