#pragma once

#include "platform/WindowFrame.h"

namespace qm {

// A window manager's frame for tests: fixed decorations around one window whose place is
// only recorded.
class FakeWindowFrame : public WindowFrame {
public:
    FrameMargins margins(WindowId) override { return frame; }
    bool settled(WindowId) override { return true; }
    Rect clientRect(WindowId) override { return client; }
    void setClientRect(WindowId, Rect rect) override { client = rect; }

    FrameMargins frame;
    Rect client;
};

}  // namespace qm
