/*
 * Draws a picture into a server-side pixmap and installs it as the background of the X root
 * window. Both public painters go through paintRootPixels, which reads the server's pixel layout,
 * asks a callback for the value at each position and sends the rows in bands. The callback returns
 * values already encoded for the root depth: patternPixel does so for the pattern, and a wrapper
 * around trueColorPixel does so for other pictures. A layout the byte writer cannot produce is
 * refused before anything is created on the server.
 */
#include "RootPattern.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qm::test {

namespace {

// For 16 bits it keeps the top 5, 6 and 5 bits of red, green and blue, so pure red becomes 0xF800.
// Other depths use the colour value as it is.
std::uint32_t trueColorPixel(Color c, int depth)
{
    if (depth == 16) return ((redOf(c) >> 3) << 11) | ((greenOf(c) >> 2) << 5) | (blueOf(c) >> 3);
    return c;
}

bool paintRootPixels(xcb_connection_t* connection, const std::function<std::uint32_t(int x, int y, int depth)>& pixelAt)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const int depth = screen->root_depth;
    int bitsPerPixel = 0;
    // Depth and storage size differ: a pixel of depth 24 usually takes 32 bits. If no format lists
    // the root depth, bitsPerPixel stays 0 and the next check refuses it.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) bitsPerPixel = f.data->bits_per_pixel;
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 32) return false;
    // The loop below writes the low byte of each value first, which suits only this byte order.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;

    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, std::uint8_t(depth), pixmap, screen->root, std::uint16_t(width), std::uint16_t(height));
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, pixmap, 0, nullptr);

    // Rows are sent in bands that fit one request.
    const int bytes = bitsPerPixel / 8;
    // Rounds each row up to a multiple of 4 bytes: 1365 pixels of 2 bytes take 2730 bytes and are
    // sent as 2732.
    const std::size_t stride = (std::size_t(width) * std::size_t(bytes) + 3) & ~std::size_t(3);
    // The server states its limit in units of 4 bytes; the 64 bytes taken off leave room for the
    // request's header.
    const std::size_t maxRequest = std::size_t(xcb_get_maximum_request_length(connection)) * 4 - 64;
    // With a limit of 65535 units and rows of 7680 bytes, 262076 / 7680 gives 34 rows. The minimum
    // of 1 keeps the loop below advancing.
    const int band = std::max(1, int(maxRequest / stride));
    std::vector<std::uint8_t> data;
    for (int top = 0; top < height; top += band) {
        const int rows = std::min(band, height - top);
        data.assign(stride * std::size_t(rows), 0);
        for (int y = 0; y < rows; ++y) {
            std::uint8_t* p = data.data() + std::size_t(y) * stride;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = pixelAt(x, top + y, depth);
                for (int i = 0; i < bytes; ++i) p[std::size_t(x) * std::size_t(bytes) + std::size_t(i)] = std::uint8_t(v >> (8 * i));
            }
        }
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(width), std::uint16_t(rows), 0,
                      std::int16_t(top), 0, std::uint8_t(depth), std::uint32_t(data.size()), data.data());
    }
    xcb_change_window_attributes(connection, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    // A new background is not drawn by itself. Clearing with width and height 0 covers the whole
    // window and repaints it from the pixmap.
    xcb_clear_area(connection, 0, screen->root, 0, 0, 0, 0);
    xcb_free_gc(connection, gc);
    // The root keeps its own reference to the pixmap, so it survives our disconnect.
    xcb_free_pixmap(connection, pixmap);
    // Waiting for a reply makes sure the server has handled the requests before it, so the screen
    // is painted when this returns. The reply belongs to the caller and must be freed.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return true;
}

}  // namespace

std::uint32_t patternPixel(int x, int y, int depth)
{
    // Wraps to the number of indices the depth has: at depth 8, (10, 100) gives 310 & 255 = 54.
    if (depth <= 8) return std::uint32_t(x + 3 * y) & ((1u << depth) - 1u);
    return trueColorPixel(patternColor(x, y), depth);
}

bool paintRootPattern(xcb_connection_t* connection) { return paintRootPixels(connection, patternPixel); }

bool paintRoot(xcb_connection_t* connection, const std::function<Color(int x, int y)>& colorAt)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // This has to be refused here, because paintRootPixels accepts 8-bit pixels for the pattern's
    // indices.
    if (screen->root_depth <= 8) return false;
    return paintRootPixels(connection,
                           [&colorAt](int x, int y, int depth) { return trueColorPixel(colorAt(x, y), depth); });
}

}  // namespace qm::test
