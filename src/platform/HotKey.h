#pragma once

#include <functional>

namespace qm {

// The system-wide Print Screen key.
class HotKey {
public:
    virtual ~HotKey() = default;
    // Claims Print Screen for the whole desktop; false when another program holds it.
    virtual bool registerPrintScreen(int id) = 0;
    virtual void unregister(int id) = 0;
    // False where the desktop has no way at all to give a program the key (a Wayland portal
    // without global shortcuts): a failed registration is then nothing to tell the user.
    virtual bool offered() const { return true; }
    // Called with the registration id each time the key is pressed.
    std::function<void(int id)> onPressed;
};

}  // namespace qm
