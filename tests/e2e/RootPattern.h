#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace qm::test {

// A colour for every root-window position that tells the position apart (up to 4096 x 4096).
constexpr Color patternColor(int x, int y)
{
    return rgb(unsigned(x) & 0xFF, unsigned(y) & 0xFF, ((unsigned(x) >> 8) << 4) | ((unsigned(y) >> 8) & 0x0F));
}

// The value written for (x, y) at a given root depth: the pattern colour in the server's
// true-colour layout (24/32 bits B,G,R,X; 16 bits 5-6-5), or for 8 bits and less a colormap index.
std::uint32_t patternPixel(int x, int y, int depth);

// Paints the pattern into a pixmap, makes it the root window's background and keeps it after
// the connection closes, so that the screen shows it for the rest of the server's life.
// Returns false when the server's format is not one we can write.
bool paintRootPattern(xcb_connection_t* connection);

// The same with any picture: colorAt(x, y) for every screen position. Only true-colour servers
// (16, 24 and 32 bits) can show arbitrary colours; on others this returns false.
bool paintRoot(xcb_connection_t* connection, const std::function<Color(int x, int y)>& colorAt);

}  // namespace qm::test
