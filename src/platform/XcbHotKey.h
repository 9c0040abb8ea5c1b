#pragma once

#include "platform/HotKey.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace qm {

// Print Screen as a key grab on the root window of the application's own X connection, so the
// presses arrive through Qt's event stream. Every keycode that carries Print is grabbed with
// each lock combination (none, CapsLock, NumLock, both), or nothing is: one refused grab (another
// program holds the key) undoes the others and the key counts as not registered.
class XcbHotKey : public HotKey, private QAbstractNativeEventFilter {
public:
    // Uses the running Qt application's X connection; without one nothing can be registered.
    XcbHotKey();
    // Uses the given connection; presses must then be fed through handleEvent().
    explicit XcbHotKey(xcb_connection_t* connection);
    ~XcbHotKey() override;
    XcbHotKey(const XcbHotKey&) = delete;
    XcbHotKey& operator=(const XcbHotKey&) = delete;

    bool registerPrintScreen(int id) override;
    void unregister(int id) override;
    bool registered() const { return !grabs_.empty(); }

    // Looks at one X event; true (and onPressed called) when it is a press of the grabbed key.
    bool handleEvent(const void* xcbEvent);

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // Sends the questions for the keyboard mapping and the modifier map; their answers are read
    // by the next registration.
    void askKeyboardLayout();
    void ungrabAll();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    bool filterInstalled_ = false;
    int id_ = 0;
    bool layoutAsked_ = false;
    unsigned int askedKeyboard_ = 0, askedModifiers_ = 0;  // request numbers of the questions
    std::vector<Grab> grabs_;
};

}  // namespace qm
