#pragma once

namespace qm {

// How an acquisition lets the program run while the source's own dialog is open. The window
// implements it over its event loop, so keys, menus and the hot key keep working meanwhile.
class TwainEventLoop {
public:
    virtual ~TwainEventLoop() = default;
    // Handles the window events that are pending, first waiting for one if there are none.
    // Returns early after wake(). Called on the GUI thread.
    virtual void processEvents() = 0;
    // Makes a waiting processEvents() return. Called from any thread, also from inside
    // processEvents() itself.
    virtual void wake() = 0;
    // True once the user asked the program to quit; the acquisition then closes down.
    virtual bool quitRequested() const = 0;
};

}  // namespace qm
