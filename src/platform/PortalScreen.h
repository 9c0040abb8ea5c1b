#pragma once

#include "platform/Screen.h"

#include <QDBusConnection>

#include <functional>
#include <string>
#include <vector>

namespace qm {

// The screen of a Wayland session, read through the desktop's screenshot portal
// (org.freedesktop.portal.Screenshot, without a dialog): the portal writes the whole desktop to
// a PNG file, which is read, cut to the primary screen and removed again. A portal that is
// missing, not running, refuses, ends or does not answer fails the grab with a CommandError
// naming the cause.
class PortalScreen : public Screen {
public:
    // On the session bus; the primary screen's place and size come from Qt.
    PortalScreen();
    // On the given bus, the primary screen being `primary` of the desktop's screenshot.
    PortalScreen(QDBusConnection bus, Rect primary, int bitsPerPixel = 24);

    int width() const override { return primary_.width(); }
    int height() const override { return primary_.height(); }
    int bitsPerPixel() const override { return depth_; }
    bool paletteBased() const override { return false; }
    std::vector<Color> systemPalette() const override { return {}; }
    void grab(int x, int y, int width, int height, Bitmap& target) override;

    // The whole desktop as the portal gives it.
    Bitmap screenshot();

    // How long the portal may take to answer.
    int timeoutMs = 20000;
    // Called once when the answer takes longer than slowAnswerMs (the desktop may be asking the
    // user, or hang); by default it says on standard error what Quiltmark waits for.
    std::function<void()> onSlowAnswer;
    int slowAnswerMs = 2000;
    // Where the portal's program lies when it is installed: with nobody offering the portal on
    // the bus, these tell "not installed" from "installed but not running".
    std::vector<std::string> portalPrograms{"/usr/libexec/xdg-desktop-portal", "/usr/lib/xdg-desktop-portal"};

private:
    std::string noPortalText() const;  // why nobody offered the portal's screenshots

    QDBusConnection bus_;
    Rect primary_;
    int depth_;
};

}  // namespace qm
