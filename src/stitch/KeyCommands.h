#pragma once

#include <cstdint>

namespace qm {

// What a typed character asks for.
enum class KeyAction {
    CopyPicture,    // Ctrl+C
    Repaint,        // Ctrl+R
    Acquire,        // Ctrl+T
    Paste,          // Ctrl+V
    Capture,        // C
    Hide,           // H
    NewRow,         // N
    ResetCounters,  // R
    MoveClipLeft,   // A, with a Clip available
    MoveClipRight,  // S
    MoveClipUp,     // W
    MoveClipDown,   // Z
    Join,           // J
    FlashClip,      // F
    NudgeCrop,      // A S W Z and Ctrl+A S W Z, with crop marks set on a non-empty Picture
    FlashCropMark,  // F
};

// The window the keys act on. The state is asked again after each group has acted, since an
// action of one group can change what the next one sees.
class KeyCommandHost {
public:
    virtual ~KeyCommandHost() = default;
    virtual bool clipAvailable() const = 0;
    virtual std::int32_t joinCount() const = 0;
    virtual bool cropMarkSet() const = 0;
    // nudgeKind is the crop-mark nudge (1 to 8) for NudgeCrop, else 0.
    virtual void run(KeyAction action, int nudgeKind) = 0;
    virtual void showClip() = 0;
    virtual void showCropMark() = 0;
};

// Dispatches one typed character (Ctrl combinations arrive as codes 1 to 26) through the
// always, clip and crop groups in that order; a character may act in more than one.
void FormKeyPress(KeyCommandHost& host, unsigned char code);

// Any key release ends a flash: the Clip and the set crop mark show again.
void FormKeyUp(KeyCommandHost& host);

}  // namespace qm
