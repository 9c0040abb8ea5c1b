/*
 * Claims Print Screen by grabbing its keycodes on the root window and reports the presses through
 * onPressed. The layout questions are sent early by askKeyboardLayout(), and registerPrintScreen()
 * reads the answers, turns keysyms into keycodes and asks for the grabs. The list grabs_ is the
 * shared state: non-empty means registered, and it gates registering, event handling and release.
 * Presses reach handleEvent() from Qt's native event filter, or from the caller when a connection
 * was passed in.
 */
#include "platform/XcbHotKey.h"

#include "platform/XcbReply.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qm {

namespace {

constexpr xcb_keysym_t PrintKeysym = 0xff61;
constexpr xcb_keysym_t NumLockKeysym = 0xff7f;

// The keycodes that carry the keysym in any column of the keyboard mapping.
std::vector<std::uint8_t> keycodesOf(const xcb_get_keyboard_mapping_reply_t* map, xcb_keycode_t firstKeycode,
                                     xcb_keysym_t keysym)
{
    std::vector<std::uint8_t> codes;
    // No mapping means no keycodes. The zero test also protects the division below.
    if (!map || map->keysyms_per_keycode == 0) return codes;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(map);
    const int count = xcb_get_keyboard_mapping_keysyms_length(map);
    for (int i = 0; i < count; ++i) {
        if (keysyms[i] != keysym) continue;
        // The mapping is a flat table with keysyms_per_keycode entries per key. With a first
        // keycode of 8 and 7 entries per key, index 700 belongs to keycode 8 + 700 / 7 = 108.
        const auto code = std::uint8_t(firstKeycode + i / map->keysyms_per_keycode);
        // A key can carry the same keysym in several columns, so a keycode already found is not
        // added again.
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    return codes;
}

// The modifier that NumLock sets.
std::uint16_t numLockMask(const xcb_get_keyboard_mapping_reply_t* keyboard, xcb_keycode_t firstKeycode,
                          const xcb_get_modifier_mapping_reply_t* modifiers)
{
    const std::vector<std::uint8_t> numLock = keycodesOf(keyboard, firstKeycode, NumLockKeysym);
    if (!modifiers || numLock.empty()) return XCB_MOD_MASK_2;  // where NumLock lives on nearly every server
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers);
    const int perModifier = modifiers->keycodes_per_modifier;
    // The reply has eight rows of perModifier keycodes, in the order of the modifier bits. A
    // NumLock keycode in row 4 gives 1 << 4 = 16, which is XCB_MOD_MASK_2.
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            if (std::find(numLock.begin(), numLock.end(), codes[modifier * perModifier + i]) != numLock.end())
                return std::uint16_t(1u << modifier);
    return XCB_MOD_MASK_2;
}

}  // namespace

// Sends both requests without waiting and keeps their sequence numbers, from which
// registerPrintScreen() rebuilds the cookies. The flush puts them on the wire now, so the answers
// can arrive while the program does other work.
void XcbHotKey::askKeyboardLayout()
{
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // The count includes both ends: keycodes 8 to 255 make 248.
    askedKeyboard_ = xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                              std::uint8_t(setup->max_keycode - setup->min_keycode + 1))
                         .sequence;
    askedModifiers_ = xcb_get_modifier_mapping(connection_).sequence;
    xcb_flush(connection_);
    layoutAsked_ = true;
}

XcbHotKey::XcbHotKey() : XcbHotKey(applicationConnection())
{
    // The filter goes in here and not in the delegated constructor, so a connection passed in by
    // the caller does not hook into Qt.
    if (connection_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filterInstalled_ = true;
    }
}

XcbHotKey::XcbHotKey(xcb_connection_t* connection) : connection_(connection)
{
    if (!connection_) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Asked for now, read when the key is registered: by then the answer is waiting.
    askKeyboardLayout();
}

XcbHotKey::~XcbHotKey()
{
    // Answers that were asked for but not read would stay queued in the connection, which outlives
    // this object.
    if (layoutAsked_) {
        xcb_discard_reply(connection_, askedKeyboard_);
        xcb_discard_reply(connection_, askedModifiers_);
    }
    ungrabAll();
    // The application may already be gone at this point, and then there is no filter list to
    // leave.
    if (filterInstalled_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XcbHotKey::registerPrintScreen(int id)
{
    // One registration at a time: a second call fails, whatever its id, until unregister() has
    // emptied grabs_.
    if (!connection_ || !grabs_.empty()) return false;
    // The keyboard mapping and the modifier map, both asked for before either is read (when the
    // hot key was made, or else now): one round trip at most.
    if (!layoutAsked_) askKeyboardLayout();
    // A reply can be read once, so the next registration has to ask again. It then also sees a
    // keyboard layout changed in the meantime.
    layoutAsked_ = false;
    XcbReply<xcb_get_keyboard_mapping_reply_t> keyboard{
        xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping_cookie_t{askedKeyboard_}, nullptr)};
    XcbReply<xcb_get_modifier_mapping_reply_t> modifiers{
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping_cookie_t{askedModifiers_}, nullptr)};
    const xcb_keycode_t firstKeycode = xcb_get_setup(connection_)->min_keycode;
    const std::uint16_t numLock = numLockMask(keyboard.get(), firstKeycode, modifiers.get());
    const std::vector<std::uint8_t> printKeycodes = keycodesOf(keyboard.get(), firstKeycode, PrintKeysym);
    // X matches a grab's modifiers exactly, so a grab for 0 does not fire while CapsLock or
    // NumLock is on. One keycode therefore needs four grabs, two keycodes eight.
    const std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, numLock, std::uint16_t(numLock | XCB_MOD_MASK_LOCK)};
    std::vector<Grab> requested;
    // All grabs are sent before the first is checked, so they share the wait for the server.
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint8_t keycode : printKeycodes) {
        for (std::uint16_t modifiers : variants) {
            requested.push_back({keycode, modifiers});
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        }
    }
    // A keyboard without a Print key yields no requests, and that counts as a failure too.
    bool allGranted = !requested.empty();
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        std::unique_ptr<xcb_generic_error_t, XcbFree> error{xcb_request_check(connection_, cookies[i])};
        // The loop goes on after a refusal: every grab that was granted must get into grabs_, or
        // ungrabAll() could not release it.
        if (error) allGranted = false;
        else grabs_.push_back(requested[i]);
    }
    if (!allGranted) {
        ungrabAll();
        return false;
    }
    id_ = id;
    return true;
}

void XcbHotKey::unregister(int id)
{
    // A foreign id is ignored. A repeated call with the right id finds grabs_ empty and does
    // nothing.
    if (id == id_) ungrabAll();
}

void XcbHotKey::ungrabAll()
{
    if (!connection_ || grabs_.empty()) return;
    for (const Grab& g : grabs_) xcb_ungrab_key(connection_, g.keycode, root_, g.modifiers);
    grabs_.clear();
    // A round trip rather than a flush: once this returns the server has let the key go, so
    // another program may take it at once.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool XcbHotKey::handleEvent(const void* xcbEvent)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    // The top bit of response_type marks events sent by another client and is masked off before
    // the comparison. The cast below relies on this check.
    if (grabs_.empty() || (event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // The keycode alone decides, so the press is recognised under each of the four lock
    // combinations.
    const bool ours = std::any_of(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.keycode == press->detail; });
    if (!ours) return false;
    // A press of the key counts as handled even when no callback is set.
    if (onPressed) onPressed(id_);
    return true;
}

bool XcbHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // The type name tells that message points to an XCB event. Returning true keeps Qt from
    // processing the press further.
    return eventType == "xcb_generic_event_t" && handleEvent(message);
}

}  // namespace qm
