#pragma once

#include <QIcon>

namespace qm {

// The pictures on the side panel's buttons.
enum class ButtonGlyph { Capture, SetLayout, Stitch, FullScreen, Scan, Load, Save, New, Hide, Quit };

// A button's icon, drawn by the program in the colours of its own icon when the button first
// paints it. Drawing ten small glyphs costs far less than looking up the desktop's icon theme.
QIcon buttonIcon(ButtonGlyph glyph);

}  // namespace qm
