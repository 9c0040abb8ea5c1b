// The X11 screen and hot key against real Xvfb servers of several depths.
#include "../e2e/RootPattern.h"
#include "XvfbServer.h"

#include "platform/XcbHotKey.h"
#include "platform/XcbScreen.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace qm {
namespace {

// A unique_ptr does not run its deleter on null, so the empty Connection that connect() returns on
// failure is never passed to xcb_disconnect.
struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// Opens one client connection to the given display, or returns an empty pointer when that fails.
// Callers must test the result before using it.
Connection connect(const std::string& display)
{
    Connection c{xcb_connect(display.c_str(), nullptr)};
    // xcb_connect reports a failure through the state of the object it returns, not by returning
    // null. That object still has to be released, which happens here as c goes out of scope.
    if (xcb_connection_has_error(c.get())) return nullptr;
    return c;
}

// One server to run the parameterised tests against. width, height and depth repeat the numbers in
// screen ("640x400x24" goes with 640, 400, 24), so the two must be changed together; extra goes to
// Xvfb as further arguments.
struct ServerCase {
    const char* name;
    std::string screen;
    std::vector<std::string> extra;
    int width, height, depth;
    bool sharedMemory;
};

// googletest finds this overload through the argument's namespace and prints the case's name in
// messages instead of the struct's contents.
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

// Each test gets a freshly started server with the pattern already painted. painter_ is declared
// after server_, so it is destroyed first and disconnects while the server still runs.
class XcbScreenTest : public ::testing::TestWithParam<ServerCase> {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<test::XvfbServer>(GetParam().screen, GetParam().extra);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use server_
        // and painter_ without checking them again.
        ASSERT_TRUE(server_->running()) << server_->failure();
        painter_ = connect(server_->display());
        ASSERT_TRUE(painter_);
        ASSERT_TRUE(test::paintRootPattern(painter_.get()));
    }

    // What the screen must show at (x, y): the pattern as the server's depth can hold it.
    Color expected(const XcbScreen& screen, int x, int y) const
    {
        const int depth = GetParam().depth;
        if (depth <= 8) {
            // At these depths the pattern is written as a colormap index, so the colour to expect
            // depends on the palette the screen reports. An index beyond that palette gives
            // InvalidColor.
            const std::vector<Color> palette = screen.systemPalette();
            const std::uint32_t index = test::patternPixel(x, y, depth);
            return index < palette.size() ? palette[index] : InvalidColor;
        }
        if (depth == 16) {
            // Sends the colour through a one-pixel 16-bit bitmap, so the expected value has lost
            // the same low bits as a colour stored in 16 bits and read back by Bitmap.
            Bitmap b(1, 1, PixelFormat::Bit16);
            b.setPixel(0, 0, test::patternColor(x, y));
            return b.pixel(0, 0);
        }
        return test::patternColor(x, y);
    }

    std::unique_ptr<test::XvfbServer> server_;
    Connection painter_;
};

TEST_P(XcbScreenTest, DisplayFactsFollowTheServer)
{
    const ServerCase& c = GetParam();
    XcbScreen screen(server_->display().c_str());
    EXPECT_EQ(screen.width(), c.width);
    EXPECT_EQ(screen.height(), c.height);
    EXPECT_EQ(screen.bitsPerPixel(), c.depth);
    EXPECT_EQ(screen.paletteBased(), c.depth <= 8);
    EXPECT_EQ(screen.usesSharedMemory(), c.sharedMemory);
    EXPECT_EQ(screen.primaryRect(), (Rect{0, 0, c.width, c.height}));
    // A palette server reports one entry for each possible pixel value, 1 << 8 = 256 at depth 8; a
    // true-colour server reports an empty palette.
    EXPECT_EQ(screen.systemPalette().size(), c.depth <= 8 ? std::size_t(1) << c.depth : 0u);
}

TEST_P(XcbScreenTest, FullGrabHoldsEveryPixel)
{
    const ServerCase& c = GetParam();
    XcbScreen screen(server_->display().c_str());
    // Starts without any pixels, so the first grab has to give the bitmap its size.
    Bitmap image(0, 0, PixelFormat::Device);
    // Twice into the same bitmap: the second grab reuses its storage.
    for (int round = 0; round < 2; ++round) {
        screen.grab(0, 0, c.width, c.height, image);
        ASSERT_EQ(image.width(), c.width);
        ASSERT_EQ(image.height(), c.height);
        ASSERT_EQ(image.format(), PixelFormat::Device);
        // Counts every mismatch but describes only the first four. The && raises the count just
        // for pixels that differ, and a wholly wrong grab does not print hundreds of thousands of
        // messages.
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (image.pixel(x, y) != expected(screen, x, y) && ++wrong < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << image.pixel(x, y)
                                  << " instead of " << expected(screen, x, y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_P(XcbScreenTest, AreasOffTheScreenReadBlackInTheTargetsFormat)
{
    const ServerCase& c = GetParam();
    XcbScreen screen(server_->display().c_str());
    // Edges are left, top, right, bottom, with right and bottom exclusive. The first area is 20 x
    // 10, and its target pixel (5, 3) is the screen's (0, 0); everything left of or above that
    // must be black.
    const Rect areas[] = {
        {-5, -3, 15, 7},                                     // over the top-left corner
        {c.width - 10, c.height - 4, c.width + 20, c.height + 6},  // over the bottom-right corner
        {c.width + 100, 0, c.width + 140, 30},               // wholly outside
        {3, 4, 43, 24},                                      // wholly inside
    };
    for (const Rect& a : areas) {
        // Both formats are tried on every server, so a 16-bit or palette screen has to be
        // converted on the way into the target.
        for (PixelFormat format : {PixelFormat::Bit24, PixelFormat::Bit32}) {
            // None of the areas is 7 x 7, so grab() must resize the target while keeping its
            // format. The white fill makes leftover contents differ from the black wanted off the
            // screen.
            Bitmap target(7, 7, format);
            target.fill(White);
            screen.grab(a.left, a.top, a.width(), a.height(), target);
            ASSERT_EQ(target.format(), format);
            ASSERT_EQ(target.width(), a.width());
            ASSERT_EQ(target.height(), a.height());
            for (int y = 0; y < a.height(); ++y) {
                for (int x = 0; x < a.width(); ++x) {
                    // Turns the target position back into a screen position; only positions inside
                    // the server's screen have a pattern colour to compare with.
                    const int sx = a.left + x, sy = a.top + y;
                    const bool on = sx >= 0 && sy >= 0 && sx < c.width && sy < c.height;
                    const Color want = on ? expected(screen, sx, sy) : Black;
                    ASSERT_EQ(target.pixel(x, y), want) << "area " << a.left << "," << a.top << " at " << x << "," << y;
                }
            }
        }
    }
}

// The second case differs from the first only in switching MIT-SHM off, so the same pixels are
// also checked for a screen that reports no shared memory. The last argument turns the case's name
// into the test's suffix, which must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Servers, XcbScreenTest,
    ::testing::Values(ServerCase{"TrueColor24", "640x400x24", {}, 640, 400, 24, true},
                      ServerCase{"WithoutSharedMemory", "640x400x24", {"-extension", "MIT-SHM"}, 640, 400, 24, false},
                      ServerCase{"HighColor16", "320x200x16", {}, 320, 200, 16, true},
                      ServerCase{"PseudoColor8", "320x200x8", {}, 320, 200, 8, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XcbScreen, NoDisplayIsAnError)
{
    // The constructor itself must throw when there is no server to reach, so a caller never holds
    // a screen without a connection.
    EXPECT_THROW(XcbScreen(":99999"), std::runtime_error);
}

// A new resolution set by another program (xrandr) reaches the next size query and grab
// through the server's notices.
TEST(XcbScreen, FollowsANewResolution)
{
    test::XvfbServer server("640x400x24");
    ASSERT_TRUE(server.running()) << server.failure();
    Connection painter = connect(server.display());
    ASSERT_TRUE(painter && test::paintRootPattern(painter.get()));
    XcbScreen screen(server.display().c_str());
    ASSERT_EQ(screen.primaryRect(), (Rect{0, 0, 640, 400}));

    // Each xrandr call is a process of its own and needs DISPLAY set for it. The mode must be
    // created, then added to the output, then selected; && stops at the first failure, so a zero
    // status covers all three steps.
    const std::string xrandr = "DISPLAY=" + server.display() + " xrandr ";
    ASSERT_EQ(std::system((xrandr + "--newmode 320x200_t 10 320 330 340 350 200 205 210 215 && " + xrandr +
                           "--addmode screen 320x200_t && " + xrandr + "--output screen --mode 320x200_t")
                              .c_str()),
              0);
    // The server's notice arrives some time after xrandr has returned, so the width is polled. If
    // it never changes, the deadline turns a hang into a failure of the size check below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (screen.width() != 320 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(screen.primaryRect(), (Rect{0, 0, 320, 200}));
    Bitmap image(0, 0, PixelFormat::Device);
    // From (300, 190) a 320 x 200 screen has 20 columns and 10 rows left. Image pixel (19, 9) is
    // therefore the last one on the screen, and column 20 and row 10 are the first beyond it.
    screen.grab(300, 190, 30, 20, image);
    EXPECT_EQ(image.pixel(0, 0), test::patternColor(300, 190));
    EXPECT_EQ(image.pixel(19, 9), test::patternColor(319, 199));
    EXPECT_EQ(image.pixel(20, 0), Black) << "beyond the new screen";
    EXPECT_EQ(image.pixel(0, 10), Black) << "beyond the new screen";
}

// --- hot key ---

class XcbHotKeyTest : public ::testing::Test {
protected:
    // One server serves all tests of this fixture, so a test must not leave keys grabbed or locks
    // switched on. Grabs end with the connection that made them, and each test opens its own.
    static void SetUpTestSuite() { server_ = new test::XvfbServer("640x400x24"); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->running()) << server_->failure(); }

    // Looks the key up in the server's keyboard mapping, where several keycodes may carry it. The
    // returned list ends with a zero and is null when no key matches, hence both tests in the
    // loop; the caller of the library function frees it.
    static std::vector<xcb_keycode_t> printKeycodes(xcb_connection_t* c)
    {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
        xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols, 0xff61);
        std::vector<xcb_keycode_t> codes;
        for (xcb_keycode_t* k = list; k && *k; ++k) codes.push_back(*k);
        std::free(list);
        xcb_key_symbols_free(symbols);
        return codes;
    }

    // Whether this client may grab Print with these modifiers (nobody else holds it).
    static bool canGrab(xcb_connection_t* c, std::uint16_t modifiers)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // Stays true when the mapping has no such key at all, so an answer of true means something
        // only if printKeycodes() is not empty.
        bool all = true;
        for (xcb_keycode_t k : printKeycodes(c)) {
            // The checked request waits for the server's verdict; an error comes back when another
            // client already holds this key with exactly these modifiers.
            xcb_generic_error_t* e = xcb_request_check(
                c, xcb_grab_key_checked(c, 1, root, modifiers, k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (e) all = false;
            std::free(e);
            // Gives the key back at once, so that probing does not disturb later checks. After a
            // refused grab this changes nothing, as a client can release only its own grabs.
            xcb_ungrab_key(c, k, root, modifiers);
        }
        // The ungrab requests are only buffered until now; without the flush the last one could
        // stay unsent and the key remain held.
        xcb_flush(c);
        return all;
    }

    // Sends the named keys in order from a separate process. The assertion leaves only this helper
    // when the command fails; the calling test goes on.
    void xdotool(const std::string& keys)
    {
        const std::string command = "DISPLAY=" + server_->display() + " xdotool key " + keys;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Feeds the connection's events to the hot key for a while; returns the ids it reported.
    static std::vector<int> pump(xcb_connection_t* c, XcbHotKey& hotKey, int expected)
    {
        std::vector<int> ids;
        hotKey.onPressed = [&](int id) { ids.push_back(id); };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Stops as soon as the expected number of ids has arrived. If presses are missing, the
        // loop ends after five seconds and the short list fails the caller's comparison.
        while (int(ids.size()) < expected && std::chrono::steady_clock::now() < until) {
            xcb_generic_event_t* event = xcb_poll_for_event(c);
            if (!event) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            // The event stays owned by this loop, which frees it right after, so the hot key must
            // not free it.
            hotKey.handleEvent(event);
            std::free(event);
        }
        return ids;
    }

    static test::XvfbServer* server_;
};

test::XvfbServer* XcbHotKeyTest::server_ = nullptr;

TEST_F(XcbHotKeyTest, PressesArriveWithAndWithoutNumLock)
{
    Connection ours = connect(server_->display());
    Connection other = connect(server_->display());
    // Without a keycode for the key, canGrab() would answer true whatever the hot key had done.
    ASSERT_FALSE(printKeycodes(ours.get()).empty());
    XcbHotKey hotKey(ours.get());
    ASSERT_TRUE(hotKey.registerPrintScreen(101));
    EXPECT_TRUE(hotKey.registered());
    // An X grab matches the exact modifier state, so the hot key has to hold the key once for each
    // combination of locks. A second client must be refused for all of them.
    EXPECT_FALSE(canGrab(other.get(), 0));
    EXPECT_FALSE(canGrab(other.get(), XCB_MOD_MASK_LOCK));
    EXPECT_FALSE(canGrab(other.get(), XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK));

    xdotool("Print");
    // Switches Num Lock on for one press and off again, which leaves the shared server as it was.
    // Both presses wait on our connection until pump() reads them.
    xdotool("Num_Lock Print Num_Lock");
    EXPECT_EQ(pump(ours.get(), hotKey, 2), (std::vector<int>{101, 101}));

    hotKey.unregister(101);
    EXPECT_FALSE(hotKey.registered());
    // The other client can succeed only once the hot key's release has reached the server, not
    // merely been queued on our connection.
    EXPECT_TRUE(canGrab(other.get(), 0));
    EXPECT_TRUE(canGrab(other.get(), XCB_MOD_MASK_2));
}

TEST_F(XcbHotKeyTest, KeyHeldElsewhereLeavesNothingGrabbed)
{
    Connection holder = connect(server_->display());
    Connection ours = connect(server_->display());
    Connection probe = connect(server_->display());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(holder.get())).data->root;
    // Another program holds plain Print only; our lock variants would succeed on their own.
    for (xcb_keycode_t k : printKeycodes(holder.get()))
        xcb_grab_key(holder.get(), 1, root, 0, k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // The grabs above are unchecked and still buffered. Asking for a reply sends them and waits
    // until the server has handled them; otherwise the registration below could get the key first.
    std::free(xcb_get_input_focus_reply(holder.get(), xcb_get_input_focus(holder.get()), nullptr));

    XcbHotKey hotKey(ours.get());
    EXPECT_FALSE(hotKey.registerPrintScreen(101));
    EXPECT_FALSE(hotKey.registered());
    // A third connection asks, because our own client could repeat a grab it already holds.
    // Success for each lock variant shows that the failed registration gave back whatever it had
    // obtained.
    EXPECT_TRUE(canGrab(probe.get(), XCB_MOD_MASK_LOCK));
    EXPECT_TRUE(canGrab(probe.get(), XCB_MOD_MASK_2));
    EXPECT_TRUE(canGrab(probe.get(), XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK));
}

TEST(XcbHotKey, WithoutAnXConnectionNothingRegisters)
{
    // A null connection must be accepted by the constructor and the destructor too; registering
    // then just reports false.
    XcbHotKey hotKey(nullptr);
    EXPECT_FALSE(hotKey.registerPrintScreen(101));
}

}  // namespace
}  // namespace qm
