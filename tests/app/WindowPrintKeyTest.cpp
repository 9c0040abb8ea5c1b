// Print Screen held by another client of a real X server, as a desktop's own screenshot tool
// holds it: the window says so and claims the key once it is free and the window is shown.
#include "WindowFixture.h"

#include "../capture/XvfbServer.h"
#include "app/WindowRules.h"
#include "platform/XcbHotKey.h"

#include <QSystemTrayIcon>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

using namespace qm;
using namespace qm::test;

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

Connection connectTo(const std::string& display)
{
    Connection c{xcb_connect(display.c_str(), nullptr)};
    if (xcb_connection_has_error(c.get())) return nullptr;
    return c;
}

// Another program's hold on plain Print Screen, taken and let go with a round trip each, so the
// server has done it before the window looks.
class PrintKeyHolder {
public:
    explicit PrintKeyHolder(xcb_connection_t* c) : c_(c), root_(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root)
    {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
        xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols, 0xff61);
        for (xcb_keycode_t* k = list; k && *k; ++k) keycodes_.push_back(*k);
        std::free(list);
        xcb_key_symbols_free(symbols);
    }
    // True when every grab was granted.
    bool take()
    {
        bool all = !keycodes_.empty();
        for (xcb_keycode_t k : keycodes_) {
            xcb_generic_error_t* e = xcb_request_check(
                c_, xcb_grab_key_checked(c_, 1, root_, 0, k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (e) all = false;
            std::free(e);
        }
        return all;
    }
    void letGo()
    {
        for (xcb_keycode_t k : keycodes_) xcb_ungrab_key(c_, k, root_, 0);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
    std::vector<xcb_keycode_t> keycodes_;
};

// How often our line is in what went to standard error (Qt may add lines of its own).
int takenLines(const std::string& err)
{
    const std::string line = std::string("quiltmark: ") + PrintScreenTakenText + "\n";
    int n = 0;
    for (auto at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(WindowTest, PrintScreenHeldElsewhereIsToldAndClaimedWhenFreeAndShown)
{
    XvfbServer server("640x400x24");
    ASSERT_TRUE(server.running()) << server.failure();
    Connection other = connectTo(server.display()), ours = connectTo(server.display());
    ASSERT_TRUE(other && ours);
    PrintKeyHolder holder(other.get());
    ASSERT_TRUE(holder.take());

    XcbHotKey printKey(ours.get());
    ::testing::internal::CaptureStderr();
    // Declared after the key, so the window gives the key back before the key object goes.
    auto f = std::make_unique<T_Form1>(
        PlatformServices{screen, printKey, clipboard, prompter, dialogs, [] { return true; }},
        std::vector<std::string>{"-h"});
    EXPECT_EQ(takenLines(::testing::internal::GetCapturedStderr()), 1);
    EXPECT_FALSE(f->hotKeyRegistered());
    ASSERT_NE(f->trayIcon(), nullptr);
    EXPECT_EQ(f->trayIcon()->toolTip(), QString::fromLatin1("Quiltmark is here!\n") + PrintScreenTakenText);
    EXPECT_TRUE(prompter.boxes.empty()) << "no box: the key is a convenience";

    // Shown while the other program still holds it: still not ours, and said only once.
    ::testing::internal::CaptureStderr();
    f->Show1Click();
    f->Hide1Click();
    EXPECT_EQ(takenLines(::testing::internal::GetCapturedStderr()), 0);
    EXPECT_FALSE(f->hotKeyRegistered());

    // Let go: the key is ours as soon as the window is shown, with no restart.
    holder.letGo();
    f->Show1Click();
    EXPECT_TRUE(f->hotKeyRegistered());
    EXPECT_TRUE(printKey.registered());
    EXPECT_EQ(f->trayIcon()->toolTip(), "Quiltmark is here!");
    EXPECT_FALSE(holder.take()) << "now the other program is the one refused";

    f->FormDestroy();
    EXPECT_FALSE(printKey.registered());
}
