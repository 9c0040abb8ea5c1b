#include "platform/XcbHotKey.h"

#include "platform/XcbReply.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qm {

namespace {

constexpr xcb_keysym_t PrintKeysym = 0xff61;
constexpr xcb_keysym_t NumLockKeysym = 0xff7f;

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* p) const { xcb_key_symbols_free(p); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

std::vector<std::uint8_t> keycodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym)
{
    std::vector<std::uint8_t> codes;
    std::unique_ptr<xcb_keycode_t, XcbFree> list{xcb_key_symbols_get_keycode(symbols, keysym)};
    for (const xcb_keycode_t* k = list.get(); k && *k != XCB_NO_SYMBOL; ++k)
        if (std::find(codes.begin(), codes.end(), *k) == codes.end()) codes.push_back(*k);
    return codes;
}

// The modifier that NumLock sets, from the keyboard's symbols and the modifier map asked for.
std::uint16_t numLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols,
                          xcb_get_modifier_mapping_cookie_t modifierMap)
{
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, XcbFree> map{
        xcb_get_modifier_mapping_reply(connection, modifierMap, nullptr)};
    const std::vector<std::uint8_t> numLock =
        symbols ? keycodesOf(symbols, NumLockKeysym) : std::vector<std::uint8_t>{};
    if (!map || numLock.empty()) return XCB_MOD_MASK_2;  // where NumLock lives on nearly every server
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            if (std::find(numLock.begin(), numLock.end(), codes[modifier * perModifier + i]) != numLock.end())
                return std::uint16_t(1u << modifier);
    return XCB_MOD_MASK_2;
}

}  // namespace

XcbHotKey::XcbHotKey() : XcbHotKey(applicationConnection())
{
    if (connection_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filterInstalled_ = true;
    }
}

XcbHotKey::XcbHotKey(xcb_connection_t* connection) : connection_(connection)
{
    if (connection_) root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

XcbHotKey::~XcbHotKey()
{
    ungrabAll();
    if (filterInstalled_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XcbHotKey::registerPrintScreen(int id)
{
    if (!connection_ || !grabs_.empty()) return false;
    // The keyboard's symbols and its modifier map are asked for together and read once for both
    // keys: one round trip to the server.
    KeySymbols symbols{xcb_key_symbols_alloc(connection_)};
    const xcb_get_modifier_mapping_cookie_t modifierMap = xcb_get_modifier_mapping(connection_);
    const std::uint16_t numLock = numLockMask(connection_, symbols.get(), modifierMap);
    const std::vector<std::uint8_t> printKeycodes =
        symbols ? keycodesOf(symbols.get(), PrintKeysym) : std::vector<std::uint8_t>{};
    const std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, numLock, std::uint16_t(numLock | XCB_MOD_MASK_LOCK)};
    std::vector<Grab> requested;
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint8_t keycode : printKeycodes) {
        for (std::uint16_t modifiers : variants) {
            requested.push_back({keycode, modifiers});
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        }
    }
    bool allGranted = !requested.empty();
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        std::unique_ptr<xcb_generic_error_t, XcbFree> error{xcb_request_check(connection_, cookies[i])};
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
    if (grabs_.empty() || (event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const bool ours = std::any_of(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.keycode == press->detail; });
    if (!ours) return false;
    if (onPressed) onPressed(id_);
    return true;
}

bool XcbHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    return eventType == "xcb_generic_event_t" && handleEvent(message);
}

}  // namespace qm
