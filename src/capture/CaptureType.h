#pragma once

namespace qm {

// How a capture reads the screen.
enum class GrabMethod {
    DesktopWindow,  // the grabber control's own grab of the desktop (GrabDesktop)
    ScreenArea,     // CopyScreenArea of the whole screen
};

// What the CaptureType setting switches on.
struct CaptureTypeInfo {
    GrabMethod grab;
    bool hotKey;            // Print Screen is registered at start-up
    bool clipboardViewer;   // every new clipboard bitmap becomes a Clip
    bool systemPaletteClip; // on palette displays the Clip gets the system palette
    bool operator==(const CaptureTypeInfo&) const = default;
};

CaptureTypeInfo captureTypeInfo(int captureType);

}  // namespace qm
