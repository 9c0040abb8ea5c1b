/*
 * Fills a bitmap with part of the primary screen, using a screenshot made by the desktop portal.
 * grab() gets a fresh shot from screenshot(), clips the wanted area to the primary screen and to
 * the shot, and copies it into the target. screenshot() runs one PortalRequest, turns its failures
 * into CommandError, and reads and then deletes the file the portal names. The constructors set
 * the primary screen's rectangle, which is in pixels of the shot.
 */
#include "platform/PortalScreen.h"

#include "core/CommandError.h"
#include "image/PictureReader.h"
#include "platform/PortalRequest.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qm {

namespace {

constexpr const char* PortalServiceName = "org.freedesktop.portal.Desktop";

// The primary screen in the pixels of a screenshot of the whole desktop.
Rect primaryOnDesktop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With this empty rectangle grab() finds nothing to copy and leaves the target black.
    if (!screen) return {0, 0, 0, 0};
    const qreal scale = screen->devicePixelRatio();
    const QRect g = screen->geometry();
    const QRect desktop = screen->virtualGeometry();
    // Qt's geometry is in scaled units and may be negative, while the shot starts at 0,0. With a
    // scale of 1.5, a 1920x1080 primary screen at 0,0 and a desktop beginning at -1280,0, the
    // result is {1920, 0, 4800, 1620}.
    const auto px = [scale](int v) { return std::int32_t(std::lround(v * scale)); };
    const std::int32_t left = px(g.left() - desktop.left()), top = px(g.top() - desktop.top());
    return {left, top, left + px(g.width()), top + px(g.height())};
}

// Puts the shot's area (sx, sy, w, h) at (dx, dy) of the 32-bit target, row by row.
void copyRowsInto32(const Bitmap& shot, int sx, int sy, int w, int h, Bitmap& target, int dx, int dy)
{
    // Either 4 or 3: grab() has converted shots of fewer than 24 bits. The area must already be
    // clipped to both bitmaps, as no bounds are checked here.
    const int bytes = shot.bitsPerPixel() / 8;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = shot.row(sy + y) + std::size_t(sx) * std::size_t(bytes);
        std::uint8_t* d = target.row(dy + y) + std::size_t(dx) * 4;
        if (bytes == 4) {
            std::memcpy(d, s, std::size_t(w) * 4);
            // The fourth byte of a screen pixel is 0, whatever alpha the file had.
            for (int x = 0; x < w; ++x) d[4 * x + 3] = 0;
        } else {
            for (int x = 0; x < w; ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 0;
            }
        }
    }
}

}  // namespace

PortalScreen::PortalScreen() : PortalScreen(QDBusConnection::sessionBus(), primaryOnDesktop())
{
    // Without a screen, depth_ keeps the default that the other constructor gave it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) depth_ = screen->depth();
}

PortalScreen::PortalScreen(QDBusConnection bus, Rect primary, int bitsPerPixel)
    : bus_(std::move(bus)), primary_(primary), depth_(bitsPerPixel)
{
}

std::string PortalScreen::noPortalText() const
{
    // Someone owns the portal's name, but without screenshots: a backend is missing.
    if (bus_.isConnected() && bus_.interface()->isServiceRegistered(QString::fromLatin1(PortalServiceName)))
        return "The desktop portal runs but cannot take screenshots: install the portal for your desktop "
               "(xdg-desktop-portal-gnome, -kde or -wlr)";
    // Tells a portal that is installed but not started from one that is absent, since the user has
    // to do something different in each case. One executable path in the list is enough.
    const bool installed = std::any_of(portalPrograms.begin(), portalPrograms.end(), [](const std::string& program) {
        return QFileInfo(QString::fromStdString(program)).isExecutable();
    });
    if (installed)
        return "The screenshot portal is installed but not running: xdg-desktop-portal has not started in this "
               "session (log in again, or start it on the session bus)";
    return "No screenshot portal: install xdg-desktop-portal and the one for your desktop";
}

Bitmap PortalScreen::screenshot()
{
    PortalRequest request(bus_, QStringLiteral("org.freedesktop.portal.Screenshot"));
    const QVariantMap options{{QStringLiteral("interactive"), false}, {QStringLiteral("modal"), false}};
    // Called from within run() while it still waits, so it only informs; a caller's own
    // onSlowAnswer replaces the message on stderr.
    const std::function<void()> sayWaiting = onSlowAnswer ? onSlowAnswer : [this] {
        std::fprintf(stderr, "quiltmark: waiting for the desktop to take the screenshot (up to %d seconds)\n",
                     std::max(1, (timeoutMs + 999) / 1000));
    };
    switch (request.run(QStringLiteral("Screenshot"), {QString()}, options, timeoutMs, sayWaiting, slowAnswerMs)) {
    case PortalRequest::Outcome::Answered: break;
    case PortalRequest::Outcome::NoPortal: throw CommandError(noPortalText());
    case PortalRequest::Outcome::CallFailed:
        throw CommandError("The screenshot portal failed: " + request.error().toStdString());
    case PortalRequest::Outcome::TimedOut:
    {
        // Rounds up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and anything up to 1000 ms
        // gives 1.
        const int seconds = std::max(1, (timeoutMs + 999) / 1000);
        throw CommandError("The desktop did not answer the screenshot request within " + std::to_string(seconds) +
                           (seconds == 1 ? " second" : " seconds") + "; no screenshot was taken");
    }
    case PortalRequest::Outcome::PortalEnded:
        throw CommandError("The screenshot portal ended before it answered; no screenshot was taken");
    }
    // Answered means only that a response came; the code says whether there is a picture, and only
    // 0 goes on to the results.
    if (request.code() == 1) throw CommandError("The desktop refused the screenshot");
    if (request.code() != 0) throw CommandError("The desktop could not take the screenshot");

    const QUrl uri(request.results().value(QStringLiteral("uri")).toString());
    const QString path = uri.toLocalFile();
    // Also empty when the results hold no uri or the uri is not a file URL.
    if (path.isEmpty()) throw CommandError("The screenshot portal gave no screenshot file");
    // The file is ours to read once: the program writes no screenshots of its own.
    struct RemoveFile {
        QString path;
        // Runs once readPicture() has returned or thrown, so the file goes even when it cannot be
        // read.
        ~RemoveFile() { QFile::remove(path); }
    } remove{path};
    return readPicture(QFile::encodeName(path).toStdString());
}

void PortalScreen::grab(int x, int y, int width, int height, Bitmap& target)
{
    // Comes before the target is touched, so a failed screenshot leaves the caller's bitmap as it
    // was.
    Bitmap shot = screenshot();
    if (shot.bitsPerPixel() < 24) shot.convertTo(PixelFormat::Bit24);
    target.resize(std::max(width, 0), std::max(height, 0));
    // The area on the screenshot: the primary screen's part of it, clipped to the shot.
    const std::int64_t left = std::int64_t(primary_.left) + x, top = std::int64_t(primary_.top) + y;
    // l, t, r and b bound the visible part on the shot, in 64 bits so that the sums cannot
    // overflow. With the primary screen at {1920, 0, 4800, 1620}, x = -10 and a width of 100, left
    // is 1910, l is 1920 and r is 2010 on a wide enough shot: 90 columns are copied, starting at
    // dx = 10.
    const std::int64_t l = std::max<std::int64_t>({left, primary_.left, 0});
    const std::int64_t t = std::max<std::int64_t>({top, primary_.top, 0});
    const std::int64_t r = std::min<std::int64_t>({left + target.width(), primary_.right, shot.width()});
    const std::int64_t b = std::min<std::int64_t>({top + target.height(), primary_.bottom, shot.height()});
    // Blackens the target when the shot does not cover all of it. This precedes the early return,
    // so an area wholly off the screen comes out black.
    if (r - l != target.width() || b - t != target.height()) target.fill(Black);
    if (r <= l || b <= t) return;
    const int dx = int(l - left), dy = int(t - top);
    // The two 32-bit layouts take the row copy, which sets the fourth byte to 0; the other formats
    // go through copyRect().
    const PixelFormat f = target.format();
    if (f == PixelFormat::Device || f == PixelFormat::Bit32) {
        copyRowsInto32(shot, int(l), int(t), int(r - l), int(b - t), target, dx, dy);
        return;
    }
    target.copyRect(shot, {std::int32_t(l), std::int32_t(t), std::int32_t(r), std::int32_t(b)}, dx, dy);
}

}  // namespace qm
