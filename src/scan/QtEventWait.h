#pragma once

class QAbstractEventDispatcher;

namespace qm {

// The waiting half of TwainEventLoop over Qt's event loop, for the window to delegate to:
// runs window events on the GUI thread and can be woken from the source's thread.
class QtEventWait {
public:
    // Must be made on the GUI thread, with the application object in place.
    QtEventWait();
    // Handles the pending events, first waiting for one if there are none.
    void processEvents();
    // Makes a waiting processEvents() return; safe from any thread.
    void wake();

private:
    QAbstractEventDispatcher* dispatcher_;
};

}  // namespace qm
