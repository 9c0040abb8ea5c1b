/*
 * Turns typed characters into actions on a KeyCommandHost. FormKeyPress looks a character up in
 * three groups in turn, so one key can trigger several actions, and the Clip and crop groups first
 * ask the host whether they apply. FormKeyUp shows again what a flash may have hidden.
 */
#include "stitch/KeyCommands.h"

#include <cctype>

namespace qm {

namespace {

constexpr unsigned char ctrl(char letter) { return static_cast<unsigned char>(letter - 'A' + 1); }

}  // namespace

void FormKeyPress(KeyCommandHost& host, unsigned char code)
{
    const unsigned char letter = static_cast<unsigned char>(std::toupper(code));

    // Control codes are matched on the raw code, so Ctrl+R (18) repaints without also resetting
    // the counters as a plain R does.
    switch (code) {
    case ctrl('C'): host.run(KeyAction::CopyPicture, 0); break;
    case ctrl('R'): host.run(KeyAction::Repaint, 0); break;
    case ctrl('T'): host.run(KeyAction::Acquire, 0); break;
    case ctrl('V'): host.run(KeyAction::Paste, 0); break;
    default:
        switch (letter) {
        case 'C': host.run(KeyAction::Capture, 0); break;
        case 'H': host.run(KeyAction::Hide, 0); break;
        case 'N': host.run(KeyAction::NewRow, 0); break;
        case 'R': host.run(KeyAction::ResetCounters, 0); break;
        default: break;
        }
    }

    if (host.clipAvailable()) {
        // Not exclusive with the crop group: with a Clip available and crop marks set on a joined
        // Picture, S moves the Clip right and then nudges with kind 1.
        switch (letter) {
        case 'A': host.run(KeyAction::MoveClipLeft, 0); break;
        case 'S': host.run(KeyAction::MoveClipRight, 0); break;
        case 'W': host.run(KeyAction::MoveClipUp, 0); break;
        case 'Z': host.run(KeyAction::MoveClipDown, 0); break;
        case 'J': host.run(KeyAction::Join, 0); break;
        case 'F': host.run(KeyAction::FlashClip, 0); break;
        default: break;
        }
    }

    if (host.joinCount() > 0 && host.cropMarkSet()) {
        // 0 means no nudge. Plain letters give 1 to 4, and Ctrl adds 4 to the same letter's kind:
        // S is 1, Ctrl+S is 5.
        int kind = 0;
        switch (code) {
        case ctrl('A'): kind = 6; break;
        case ctrl('S'): kind = 5; break;
        case ctrl('W'): kind = 8; break;
        case ctrl('Z'): kind = 7; break;
        default:
            switch (letter) {
            case 'S': kind = 1; break;
            case 'A': kind = 2; break;
            case 'Z': kind = 3; break;
            case 'W': kind = 4; break;
            case 'F': host.run(KeyAction::FlashCropMark, 0); break;
            default: break;
            }
        }
        if (kind != 0) host.run(KeyAction::NudgeCrop, kind);
    }
}

void FormKeyUp(KeyCommandHost& host)
{
    if (host.clipAvailable()) host.showClip();
    if (host.cropMarkSet()) host.showCropMark();
}

}  // namespace qm
