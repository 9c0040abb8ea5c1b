/*
 * Reads pixels of the primary screen from an X server over a connection of its own. The
 * constructor collects the facts needed to decode images (depth, byte order, masks, row padding),
 * finds the primary rectangle and, if allowed, prepares a shared memory segment. A grab first
 * takes in pending RandR events, clips the request to the primary rectangle, then has fetchInto()
 * get the pixels through shared memory or, failing that, an ordinary image request. storeRows()
 * copies or decodes them into the target bitmap. The cached primary rectangle changes only through
 * refreshPrimaryRect().
 */
#include "platform/XcbScreen.h"

#include "platform/XcbReply.h"

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

Rect intersect(Rect a, Rect b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet would give negative sizes; they collapse to zero width or
    // height, which refreshPrimaryRect() tests for.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Scales a channel of `bits` bits to 8 bits by repeating its bits, so full intensity stays full.
unsigned scaleChannel(std::uint32_t value, int bits)
{
    if (bits <= 0) return 0;
    if (bits >= 8) return unsigned(value >> (bits - 8));
    unsigned scaled = unsigned(value) << (8 - bits);
    // Each round copies the bits already filled into the empty ones below. With 5 bits, 16 becomes
    // 128 and then 128 | 4 = 132, while 31 becomes 248 | 7 = 255.
    for (int filled = bits; filled < 8; filled += bits) scaled |= scaled >> bits;
    return scaled & 0xFFu;
}

// Takes one colour channel out of a pixel value and widens it to 8 bits. The mask 0x07E0 gives
// shift 5 and 6 bits; a zero mask gives 0 bits, and the channel then reads as 0.
struct ChannelMask {
    explicit ChannelMask(std::uint32_t mask)
        : mask(mask), shift(mask ? std::countr_zero(mask) : 0), bits(std::popcount(mask)) {}
    unsigned operator()(std::uint32_t pixel) const { return scaleChannel((pixel & mask) >> shift, bits); }
    std::uint32_t mask;
    int shift;
    int bits;
};

}  // namespace

// Owns one System V segment attached both here and in the X server. The id and connection are
// filled in only after the server has attached, so a segment that failed halfway is merely
// detached from this process.
struct XcbScreen::SharedSegment {
    xcb_connection_t* connection = nullptr;
    std::uint32_t id = 0;
    void* address = nullptr;
    std::size_t size = 0;
    ~SharedSegment()
    {
        if (id) xcb_shm_detach(connection, id);
        if (address) shmdt(address);
        if (connection) xcb_flush(connection);
    }
};

XcbScreen::XcbScreen(const char* displayName) : XcbScreen(displayName, true) {}

XcbScreen::XcbScreen(const char* displayName, bool allowSharedMemory) : allowSharedMemory_(allowSharedMemory)
{
    int screenNumber = 0;
    connection_ = xcb_connect(displayName, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        // XCB returns a connection object even on failure, and it must still be released. The
        // destructor does not run when this constructor throws, so that happens here.
        xcb_disconnect(connection_);
        connection_ = nullptr;
        throw std::runtime_error("cannot connect to the X display");
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    const xcb_screen_t* screen = it.data;
    root_ = screen->root;
    rootWidth_ = screen->width_in_pixels;
    rootHeight_ = screen->height_in_pixels;
    depth_ = screen->root_depth;
    colormap_ = screen->default_colormap;

    const xcb_setup_t* setup = xcb_get_setup(connection_);
    lsbFirst_ = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        // The depth counts the bits that carry colour, the format the bits a pixel occupies in an
        // image; depth 24 is commonly stored in 32 bits. Decoding needs the latter.
        if (f.data->depth == depth_) {
            imageBitsPerPixel_ = f.data->bits_per_pixel;
            scanlinePad_ = f.data->scanline_pad;
        }
    }
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != screen->root_visual) continue;
            const auto cls = v.data->_class;
            paletteBased_ = cls == XCB_VISUAL_CLASS_PSEUDO_COLOR || cls == XCB_VISUAL_CLASS_STATIC_COLOR ||
                            cls == XCB_VISUAL_CLASS_GRAY_SCALE || cls == XCB_VISUAL_CLASS_STATIC_GRAY;
            redMask_ = v.data->red_mask;
            greenMask_ = v.data->green_mask;
            blueMask_ = v.data->blue_mask;
        }
    }
    refreshPrimaryRect();
    if (const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
        randr && randr->present) {
        randrEventBase_ = randr->first_event;
        randrEvents_ = true;
        xcb_randr_select_input(connection_, root_,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
        xcb_flush(connection_);
    }
    if (allowSharedMemory_) setUpSharedMemory();
}

XcbScreen::~XcbScreen()
{
    // The segment's destructor sends a detach request, so it must go while the connection is still
    // open.
    shm_.reset();
    if (connection_) xcb_disconnect(connection_);
}

Rect XcbScreen::primaryRect() const
{
    followScreenChanges();
    return primary_;
}

void XcbScreen::followScreenChanges() const
{
    if (!randrEvents_) return;
    bool changed = false;
    // Drains the whole queue, dropping events of other kinds, so that a burst of changes costs a
    // single refresh. The mask 0x7F removes the flag that marks events sent by another client.
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEventBase_ + XCB_RANDR_NOTIFY)
            changed = true;
    }
    if (changed) refreshPrimaryRect();
}

void XcbScreen::refreshPrimaryRect() const
{
    // The size in the connection setup dates from the moment of connecting, so the root window is
    // asked again. Without a reply the last known size stays.
    if (XcbReply<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr)}) {
        rootWidth_ = g->width;
        rootHeight_ = g->height;
    }
    const Rect whole{0, 0, rootWidth_, rootHeight_};
    // The whole root is the answer until something better is found: it remains when RandR is
    // absent or too old, no primary is marked, or the primary lies off the root.
    primary_ = whole;

    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
    if (!randr || !randr->present) return;
    XcbReply<xcb_randr_query_version_reply_t> version{
        xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), nullptr)};
    if (!version || version->major_version != 1 || version->minor_version < 3) return;
    // RandR has monitors from version 1.5 and a primary output from 1.3, hence the two ways of
    // asking.
    const Rect monitor = version->minor_version >= 5 ? primaryMonitor() : primaryOutput();
    const Rect onRoot = intersect(monitor, whole);
    if (onRoot.width() > 0 && onRoot.height() > 0) primary_ = onRoot;
}

Rect XcbScreen::primaryMonitor() const
{
    // Monitors, not outputs: desktops mark the primary one here, and a monitor may span outputs.
    XcbReply<xcb_randr_get_monitors_reply_t> monitors{
        xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr)};
    if (!monitors) return {};
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& m = *it.data;
        if (m.primary) return {m.x, m.y, m.x + m.width, m.y + m.height};
    }
    return {};
}

Rect XcbScreen::primaryOutput() const
{
    XcbReply<xcb_randr_get_output_primary_reply_t> primary{
        xcb_randr_get_output_primary_reply(connection_, xcb_randr_get_output_primary(connection_, root_), nullptr)};
    // An empty rectangle tells refreshPrimaryRect() to keep the whole root. An output without a
    // CRTC is showing nothing and so has no place on the root.
    if (!primary || primary->output == XCB_NONE) return {};
    XcbReply<xcb_randr_get_output_info_reply_t> output{xcb_randr_get_output_info_reply(
        connection_, xcb_randr_get_output_info(connection_, primary->output, XCB_CURRENT_TIME), nullptr)};
    if (!output || output->crtc == XCB_NONE) return {};
    XcbReply<xcb_randr_get_crtc_info_reply_t> crtc{xcb_randr_get_crtc_info_reply(
        connection_, xcb_randr_get_crtc_info(connection_, output->crtc, output->timestamp), nullptr)};
    if (!crtc) return {};
    return {crtc->x, crtc->y, crtc->x + crtc->width, crtc->y + crtc->height};
}

void XcbScreen::setUpSharedMemory()
{
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &xcb_shm_id);
    if (!ext || !ext->present) return;
    XcbReply<xcb_shm_query_version_reply_t> version{
        xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr)};
    if (!version) return;
    // Sized for the whole root at 4 bytes a pixel, so that ordinary grabs reuse it: 1920 x 1080
    // takes 8,294,400 bytes. If this fails, shm_ stays null and fetchInto() uses plain image
    // requests from then on.
    ensureSegment(std::size_t(rootWidth_) * std::size_t(rootHeight_) * 4);
}

bool XcbScreen::ensureSegment(std::size_t bytes)
{
    // A larger segment serves smaller grabs too. When it is too small the old one is released
    // before the new one is made, so a failure below leaves no segment at all.
    if (shm_ && shm_->size >= bytes) return true;
    shm_.reset();
    auto segment = std::make_unique<SharedSegment>();
    const int shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmId < 0) return false;
    void* address = shmat(shmId, nullptr, 0);
    if (reinterpret_cast<std::intptr_t>(address) == -1) {
        shmctl(shmId, IPC_RMID, nullptr);
        return false;
    }
    segment->address = address;
    segment->size = bytes;
    const std::uint32_t id = xcb_generate_id(connection_);
    // The checked request waits for the server's verdict, so the segment is marked for removal
    // only after the server has attached or refused. The final 0 asks for write access, which the
    // server needs to deliver pixels.
    XcbReply<xcb_generic_error_t> error{
        xcb_request_check(connection_, xcb_shm_attach_checked(connection_, id, std::uint32_t(shmId), 0))};
    // Marked for removal at once: the kernel frees it when both sides have detached, also
    // when the program dies.
    shmctl(shmId, IPC_RMID, nullptr);
    if (error) return false;  // a server on another machine, or one that may not see our memory
    segment->connection = connection_;
    segment->id = id;
    shm_ = std::move(segment);
    return true;
}

std::vector<Color> XcbScreen::systemPalette() const
{
    if (!paletteBased_) return {};
    // At most 256 entries are asked for, one per pixel value: depth 4 gives 16, depth 8 and above
    // 256.
    const int count = std::min(256, 1 << std::min(depth_, 8));
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) pixels[std::size_t(i)] = std::uint32_t(i);
    XcbReply<xcb_query_colors_reply_t> reply{xcb_query_colors_reply(
        connection_, xcb_query_colors(connection_, colormap_, std::uint32_t(count), pixels.data()), nullptr)};
    if (!reply) return {};
    const xcb_rgb_t* colors = xcb_query_colors_colors(reply.get());
    const int n = xcb_query_colors_colors_length(reply.get());
    std::vector<Color> palette;
    palette.reserve(std::size_t(n));
    // X colour channels have 16 bits; the high byte is kept, so 0xFFFF becomes 255.
    for (int i = 0; i < n; ++i) palette.push_back(rgb(colors[i].red >> 8, colors[i].green >> 8, colors[i].blue >> 8));
    return palette;
}

void XcbScreen::grab(int x, int y, int width, int height, Bitmap& target)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    target.resize(width, height);
    if (target.empty()) return;
    followScreenChanges();
    // The requested area in root coordinates, in 64 bits so that far-off requests cannot wrap.
    const std::int64_t left = std::int64_t(primary_.left) + x, top = std::int64_t(primary_.top) + y;
    // Clips to the primary screen, so neighbouring monitors never show up in a grab. With the
    // primary at 1920 to 3840, x = -10 and width = 100 ask for 1910 to 2010; 1920 to 2010 is
    // fetched and lands at target column 10, leaving ten black columns before it.
    const std::int64_t l = std::max<std::int64_t>(left, primary_.left);
    const std::int64_t t = std::max<std::int64_t>(top, primary_.top);
    const std::int64_t r = std::min<std::int64_t>(left + width, primary_.right);
    const std::int64_t b = std::min<std::int64_t>(top + height, primary_.bottom);
    const bool covered = l == left && t == top && r == left + width && b == top + height;
    // Filling is skipped when the fetch will overwrite every pixel. A partly covered target is
    // black before the fetch, so only the covered case needs filling after a failure.
    if (!covered) target.fill(Black);
    if (r <= l || b <= t) return;
    if (!fetchInto(int(l), int(t), int(r - l), int(b - t), target, int(l - left), int(t - top)) && covered)
        target.fill(Black);  // the server refused: defined content all the same
}

bool XcbScreen::fetchInto(int rx, int ry, int w, int h, Bitmap& target, int dx, int dy)
{
    const int bpp = imageBitsPerPixel_ ? imageBitsPerPixel_ : 32;
    // Rows are padded to a multiple of scanlinePad_ bits. For 5 pixels of 24 bits and a pad of 32,
    // 120 bits round up to 128, which is 16 bytes.
    const std::size_t stride = ((std::size_t(w) * std::size_t(bpp) + std::size_t(scanlinePad_) - 1) /
                                std::size_t(scanlinePad_)) * std::size_t(scanlinePad_) / 8;
    if (allowSharedMemory_ && shm_ && ensureSegment(stride * std::size_t(h))) {
        XcbReply<xcb_shm_get_image_reply_t> reply{xcb_shm_get_image_reply(
            connection_,
            xcb_shm_get_image(connection_, root_, std::int16_t(rx), std::int16_t(ry), std::uint16_t(w),
                              std::uint16_t(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm_->id, 0),
            nullptr)};
        // The reply carries no pixels but says the server has finished writing them, so the
        // segment may be read only now. Without a reply the plain request below is tried.
        if (reply) {
            storeRows(static_cast<const std::uint8_t*>(shm_->address), stride, w, h, target, dx, dy);
            return true;
        }
    }
    XcbReply<xcb_get_image_reply_t> reply{xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(rx), std::int16_t(ry),
                      std::uint16_t(w), std::uint16_t(h), ~0u),
        nullptr)};
    if (!reply) return false;
    // storeRows() trusts the stride and height and would read past the end of a shorter reply.
    if (std::size_t(xcb_get_image_data_length(reply.get())) < stride * std::size_t(h)) return false;
    storeRows(xcb_get_image_data(reply.get()), stride, w, h, target, dx, dy);
    return true;
}

void XcbScreen::storeRows(const std::uint8_t* data, std::size_t srcStride, int w, int h, Bitmap& target, int dx,
                          int dy)
{
    const bool targetIs32 = target.format() == PixelFormat::Device || target.format() == PixelFormat::Bit32;
    // Least significant byte first with these masks puts blue, green, red and an unused byte in
    // memory, in that order. The unused byte is copied as it comes, whereas the decoding path
    // below sets it to 0.
    const bool serverIsBgrx = imageBitsPerPixel_ == 32 && lsbFirst_ && !paletteBased_ && redMask_ == 0xFF0000u &&
                              greenMask_ == 0xFF00u && blueMask_ == 0xFFu;
    if (targetIs32 && serverIsBgrx) {
        // The common case: the server's pixels are already our layout.
        const std::size_t rowBytes = std::size_t(w) * 4;
        // One copy for the whole block works only if it starts at the target's first pixel and
        // neither side has padding between rows.
        if (dx == 0 && dy == 0 && target.stride() == srcStride && rowBytes == srcStride) {
            std::memcpy(target.row(0), data, srcStride * std::size_t(h));
        } else {
            for (int y = 0; y < h; ++y)
                std::memcpy(target.row(dy + y) + std::size_t(dx) * 4, data + std::size_t(y) * srcStride, rowBytes);
        }
        return;
    }

    // Any other server format: decode to B,G,R,X rows, then let the bitmap convert them.
    const std::vector<Color> palette = paletteBased_ ? systemPalette() : std::vector<Color>{};
    const ChannelMask red(redMask_), green(greenMask_), blue(blueMask_);
    const int bytes = std::max(imageBitsPerPixel_ / 8, 1);
    Bitmap decoded(w, h, PixelFormat::Bit32);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = data + std::size_t(y) * srcStride;
        std::uint8_t* dst = decoded.row(y);
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = 0;
            if (imageBitsPerPixel_ < 8) {
                // 1 and 4 bits: bit order follows the byte order on every server we meet.
                const int per = 8 / std::max(imageBitsPerPixel_, 1);
                // Picks the pixel's place within its byte. For x = 3 at 4 bits, the second byte is
                // read: its high half when the least significant comes first, otherwise its low
                // half.
                const int shift = lsbFirst_ ? (x % per) * imageBitsPerPixel_
                                            : (per - 1 - x % per) * imageBitsPerPixel_;
                v = (src[x / per] >> shift) & ((1u << imageBitsPerPixel_) - 1u);
            } else {
                const std::uint8_t* p = src + std::size_t(x) * std::size_t(bytes);
                // Assembles the pixel value in the server's byte order. At 16 bits, least
                // significant first, the bytes 00 F8 give 0xF800, which under a red mask of 0xF800
                // is full red.
                for (int i = 0; i < bytes; ++i)
                    v |= std::uint32_t(p[i]) << (8 * (lsbFirst_ ? i : bytes - 1 - i));
            }
            Color c;
            // A value beyond the palette, or any value when the palette could not be read, becomes
            // black.
            if (paletteBased_) c = v < palette.size() ? palette[v] : Black;
            else c = rgb(red(v), green(v), blue(v));
            dst[4 * x] = std::uint8_t(blueOf(c));
            dst[4 * x + 1] = std::uint8_t(greenOf(c));
            dst[4 * x + 2] = std::uint8_t(redOf(c));
            dst[4 * x + 3] = 0;
        }
    }
    target.copyRect(decoded, {0, 0, w, h}, dx, dy);
}

}  // namespace qm
