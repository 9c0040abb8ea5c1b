// Paints the position pattern on the root window of $DISPLAY and leaves it there.
#include "RootPattern.h"

#include <xcb/xcb.h>

#include <cstdio>

int main()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "paint_root: cannot connect to the X display\n");
        return 2;
    }
    const bool painted = qm::test::paintRootPattern(connection);
    xcb_disconnect(connection);
    if (!painted) std::fprintf(stderr, "paint_root: this server's pixel format is not supported\n");
    return painted ? 0 : 1;
}
