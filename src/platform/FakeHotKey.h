#pragma once

#include "platform/HotKey.h"

#include <optional>

namespace qm {

// A hot key for tests: registration succeeds unless `heldElsewhere`; press() plays a key press.
class FakeHotKey : public HotKey {
public:
    bool registerPrintScreen(int id) override
    {
        if (heldElsewhere || registeredId) return false;
        registeredId = id;
        return true;
    }
    void unregister(int id) override
    {
        if (registeredId == id) registeredId.reset();
    }
    // Delivers a press of the key, as the desktop would while it is registered.
    void press()
    {
        if (registeredId && onPressed) onPressed(*registeredId);
    }

    bool heldElsewhere = false;
    std::optional<int> registeredId;
};

}  // namespace qm
