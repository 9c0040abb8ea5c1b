#include "platform/XcbWindowFrame.h"

#include "platform/XcbReply.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace qm {

namespace {

// How long the window manager gets to answer a request for the frame's widths.
constexpr auto FrameExtentsWait = std::chrono::milliseconds(300);

}  // namespace

XcbWindowFrame::XcbWindowFrame() : XcbWindowFrame(applicationConnection()) {}

XcbWindowFrame::XcbWindowFrame(xcb_connection_t* connection) : connection_(connection)
{
    if (!connection_) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const char* const names[AtomCount] = {"_NET_FRAME_EXTENTS",     "_NET_REQUEST_FRAME_EXTENTS",
                                          "_NET_MOVERESIZE_WINDOW", "_NET_SUPPORTED",
                                          "_NET_SUPPORTING_WM_CHECK", "WM_STATE"};
    for (int i = 0; i < AtomCount; ++i)
        atomRequests_[i] =
            xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(names[i])), names[i]).sequence;
    xcb_flush(connection_);
    atomsResolved_ = false;
}

XcbWindowFrame::~XcbWindowFrame()
{
    if (atomsResolved_) return;
    for (unsigned int request : atomRequests_) xcb_discard_reply(connection_, request);
}

void XcbWindowFrame::resolveAtoms()
{
    if (atomsResolved_) return;
    atomsResolved_ = true;
    std::uint32_t* const atoms[AtomCount] = {&frameExtents_, &requestFrameExtents_, &moveResize_,
                                             &supported_,    &wmCheck_,             &wmState_};
    for (int i = 0; i < AtomCount; ++i) {
        XcbReply<xcb_intern_atom_reply_t> reply{
            xcb_intern_atom_reply(connection_, xcb_intern_atom_cookie_t{atomRequests_[i]}, nullptr)};
        *atoms[i] = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    }
}

unsigned int XcbWindowFrame::askSupported() const
{
    return xcb_get_property(connection_, 0, root_, supported_, XCB_ATOM_ATOM, 0, 4096).sequence;
}

bool XcbWindowFrame::supports(unsigned int request, std::uint32_t wanted) const
{
    // A window manager that follows the desktop conventions lists what it supports on the root;
    // a list left behind by one that has gone is not checked, and does no harm here.
    XcbReply<xcb_get_property_reply_t> reply{
        xcb_get_property_reply(connection_, xcb_get_property_cookie_t{request}, nullptr)};
    if (!reply || reply->format != 32) return false;
    const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == wanted) return true;
    return false;
}

unsigned int XcbWindowFrame::askFrameExtents(std::uint32_t window) const
{
    return xcb_get_property(connection_, 0, window, frameExtents_, XCB_ATOM_CARDINAL, 0, 4).sequence;
}

bool XcbWindowFrame::frameExtents(unsigned int request, FrameMargins& margins) const
{
    XcbReply<xcb_get_property_reply_t> reply{
        xcb_get_property_reply(connection_, xcb_get_property_cookie_t{request}, nullptr)};
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 16) return false;
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // Left, right, top, bottom.
    margins = {int(v[0]), int(v[2]), int(v[1]), int(v[3])};
    return true;
}

FrameMargins XcbWindowFrame::margins(WindowId id)
{
    FrameMargins m;
    if (!connection_) return m;
    resolveAtoms();
    const auto window = std::uint32_t(id);
    // Whether the window manager could be asked for the widths is asked alongside the widths.
    const unsigned int extents = askFrameExtents(window);
    const unsigned int supported = askSupported();
    if (frameExtents(extents, m)) {
        xcb_discard_reply(connection_, supported);
        return m;
    }
    if (!supports(supported, requestFrameExtents_)) return m;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = requestFrameExtents_;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection_);
    const auto deadline = std::chrono::steady_clock::now() + FrameExtentsWait;
    while (!frameExtents(askFrameExtents(window), m) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return m;
}

bool XcbWindowFrame::settled(WindowId id)
{
    if (!connection_) return true;
    resolveAtoms();
    // Until the server shows the window, the toolkit may still put its own idea of the place.
    if (!mapped(askMapped(std::uint32_t(id)))) return false;
    // Without a window manager nobody else takes the window in: it stands where it was put.
    XcbReply<xcb_get_property_reply_t> check{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, wmCheck_, XCB_ATOM_WINDOW, 0, 1), nullptr)};
    if (!check || xcb_get_property_value_length(check.get()) < 4) return true;
    // A window manager marks the windows it manages with WM_STATE.
    XcbReply<xcb_get_property_reply_t> state{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, std::uint32_t(id), wmState_, wmState_, 0, 2), nullptr)};
    return state && xcb_get_property_value_length(state.get()) > 0;
}

unsigned int XcbWindowFrame::askMapped(std::uint32_t window) const
{
    return xcb_get_window_attributes(connection_, window).sequence;
}

bool XcbWindowFrame::mapped(unsigned int request) const
{
    XcbReply<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes_cookie_t{request}, nullptr)};
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

Rect XcbWindowFrame::clientRect(WindowId id)
{
    if (!connection_) return {};
    const auto window = std::uint32_t(id);
    XcbReply<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)};
    XcbReply<xcb_translate_coordinates_reply_t> origin{xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr)};
    if (!geometry || !origin) return {};
    return {origin->dst_x, origin->dst_y, origin->dst_x + geometry->width, origin->dst_y + geometry->height};
}

unsigned int XcbWindowFrame::askSizeHints(std::uint32_t window) const
{
    return xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18).sequence;
}

void XcbWindowFrame::takeAnySize(unsigned int request, std::uint32_t window) const
{
    // On a scaled desktop the toolkit asks for sizes in steps of its unit, two screen pixels at
    // a factor of 2 or of 1.5, and a window manager that keeps to the steps (openbox does) leaves
    // the window a pixel short of a CaptureRect of any other size. The window is placed to the
    // pixel, so it takes no steps.
    constexpr std::uint32_t ResizeSteps = 1 << 6;  // PResizeInc of ICCCM's WM_SIZE_HINTS
    XcbReply<xcb_get_property_reply_t> reply{
        xcb_get_property_reply(connection_, xcb_get_property_cookie_t{request}, nullptr)};
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    std::vector<std::uint32_t> hints(values, values + xcb_get_property_value_length(reply.get()) / 4);
    if (!(hints[0] & ResizeSteps)) return;
    hints[0] &= ~ResizeSteps;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, std::uint32_t(hints.size()), hints.data());
}

void XcbWindowFrame::setClientRect(WindowId id, Rect rect)
{
    if (!connection_) return;
    resolveAtoms();
    const auto window = std::uint32_t(id);
    const unsigned int sizeHints = askSizeHints(window);
    const unsigned int shown = askMapped(window);
    takeAnySize(sizeHints, window);
    if (mapped(shown) && supports(askSupported(), moveResize_)) {
        // A managed window is moved by asking its window manager, with the coordinates of the
        // window's own area (static gravity) whatever gravity the toolkit set in its hints.
        constexpr std::uint32_t StaticGravity = 10, AllFourValues = 0xF << 8, FromApplication = 1 << 12;
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = moveResize_;
        request.data.data32[0] = StaticGravity | AllFourValues | FromApplication;
        request.data.data32[1] = std::uint32_t(rect.left);
        request.data.data32[2] = std::uint32_t(rect.top);
        request.data.data32[3] = std::uint32_t(std::max(rect.width(), 1));
        request.data.data32[4] = std::uint32_t(std::max(rect.height(), 1));
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
    } else {
        const std::int32_t values[] = {rect.left, rect.top, std::max(rect.width(), 1), std::max(rect.height(), 1)};
        xcb_configure_window(connection_, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }
    xcb_flush(connection_);
}

}  // namespace qm
