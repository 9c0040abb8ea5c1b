#include "app/CommandLine.h"
#include "app/DesktopSession.h"
#include "app/SecondStart.h"
#include "app/SelectionWindow.h"
#include "app/SetForm.h"
#include "app/T_Form1.h"
#include "app/WindowRules.h"
#include "batch/StitchCommandLine.h"
#include "platform/FontConfigWarmUp.h"
#include "platform/InstanceChannel.h"
#include "platform/PortalHotKey.h"
#include "platform/PortalScreen.h"
#include "platform/QtClipboard.h"
#include "platform/QtFileDialogs.h"
#include "platform/QtPrompter.h"
#include "platform/XcbHotKey.h"
#include "platform/XcbScreen.h"
#include "platform/XcbWindowFrame.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <optional>

#include <unistd.h>

int main(int argc, char* argv[])
{
    // The command line's own front ends need no display.
    if (argc > 1 && std::strcmp(argv[1], "stitch") == 0)
        return qm::RunStitchCommand(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr,
                                    ::isatty(STDERR_FILENO) == 1);
    std::vector<std::string> parameters;
    for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
    // Answered without a display: these work from a console or a build script.
    if (const std::optional<std::string> text = qm::informationRequested(parameters)) {
        std::fputs(text->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // `quiltmark --capture` and the like only pass the command on; they need no display.
    if (const std::optional<qm::RemoteCommand> command = qm::findRemoteCommand(parameters)) {
        QCoreApplication core(argc, argv);
        return qm::sendRemoteCommand(*command, std::cerr);
    }

    const qm::DesktopSession session = qm::desktopSessionFromEnvironment();
    if (session == qm::DesktopSession::None) {
        std::fprintf(stderr, "quiltmark: no display (neither WAYLAND_DISPLAY nor DISPLAY is set); Quiltmark needs a "
                             "Wayland or X11 desktop\n");
        return 1;
    }
    // Natively on Wayland: through XWayland the window would see neither Wayland windows nor
    // the screen.
    qputenv("QT_QPA_PLATFORM", session == qm::DesktopSession::Wayland ? "wayland" : "xcb");

    // What needs nothing of the toolkit is begun on other threads while the toolkit connects to
    // the display: the font configuration, and on X11 the screen grabber's own connection. Both
    // read the environment as they go, and the toolkit takes a desktop's DESKTOP_STARTUP_ID out
    // of it while it starts, which a reading thread must not meet: started that way, they begin
    // once the toolkit is up.
    // The screen connection is begun first. Measured on a two-core machine, the first thread the
    // program starts waits well over a millisecond before it runs while the second runs at once;
    // the font configuration is what the window waits for, the screen is wanted only once the
    // toolkit is up (about 1.7 ms sooner on the screen with the font thread second).
    qm::FontConfigWarmUp fontConfig;
    std::future<std::unique_ptr<qm::XcbScreen>> xcbScreen;
    const auto beginToolkitFreeWork = [&] {
        if (session == qm::DesktopSession::X11)
            xcbScreen = std::async(std::launch::async, [] { return std::make_unique<qm::XcbScreen>(); });
        fontConfig.start();
    };
    const bool toolkitEditsEnvironment = !qEnvironmentVariableIsEmpty("DESKTOP_STARTUP_ID");
    if (!toolkitEditsEnvironment) beginToolkitFreeWork();

    QApplication app(argc, argv);
    if (toolkitEditsEnvironment) beginToolkitFreeWork();
    QApplication::setApplicationName(QString::fromLatin1(qm::ProgramTitle));
    QApplication::setQuitOnLastWindowClosed(false);

    // One program per desktop: a second start brings the running one up (or, started hidden,
    // leaves it as it is) and ends.
    // A channel that is not the user's alone, or a program there that does not answer, is
    // reported and this one starts without the channel.
    qm::InstanceServer instance;
    const qm::SocketPlace place = qm::instanceSocketPlace();
    if (!place.notice.isEmpty()) std::fprintf(stderr, "quiltmark: %s\n", qPrintable(place.notice));
    if (place.path.isEmpty() || !instance.listen(place.path)) {
        if (instance.otherInstance()) {
            if (qm::FindSwitch(parameters, 'H').found) return 0;
            return qm::sendRemoteCommand(qm::RemoteCommand::Show, place.path, std::cerr);
        }
        std::fprintf(stderr, "quiltmark: commands from other processes are not available: %s\n",
                     qPrintable(place.path.isEmpty() ? place.problem : instance.errorString()));
    }

    // The one place that picks the screen service.
    std::unique_ptr<qm::Screen> screen;
    if (session == qm::DesktopSession::Wayland)
        screen = std::make_unique<qm::PortalScreen>();
    else
        screen = xcbScreen.get();
    // And the one place that picks the Print Screen key: the portal's global shortcuts where the
    // desktop offers them, since no Wayland client may grab a key.
    std::unique_ptr<qm::HotKey> hotKey;
    if (session == qm::DesktopSession::Wayland)
        hotKey = std::make_unique<qm::PortalHotKey>();
    else
        hotKey = std::make_unique<qm::XcbHotKey>();
    qm::QtClipboard clipboard;
    qm::QtPrompter prompter;
    qm::QtFileDialogs fileDialogs;
    // A Wayland window does not learn where it is: the capture rectangle is dragged instead.
    std::unique_ptr<qm::SelectionWindow> selectionWindow;
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        selectionWindow = std::make_unique<qm::SelectionWindow>();
    // On X11 the window is placed in screen pixels, its window manager's frame included.
    std::unique_ptr<qm::XcbWindowFrame> windowFrame;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) windowFrame = std::make_unique<qm::XcbWindowFrame>();
    int result = 0;
    {
        fontConfig.wait();
        qm::T_Form1 form({*screen, *hotKey, clipboard, prompter, fileDialogs, &QSystemTrayIcon::isSystemTrayAvailable,
                          selectionWindow.get(), windowFrame.get()},
                         parameters);
        prompter.setParent(&form);
        fileDialogs.setParent(&form);
        qm::SettingsChooserOnDemand setForm;
        form.setSettingsChooser(&setForm);
        instance.setHandler([&form](qm::RemoteCommand c) { return form.RemoteCommandReceived(c); });
        if (!form.startHidden()) form.show();
        result = QApplication::exec();
        instance.setHandler(nullptr);
        form.runCommand([&] { form.FormDestroy(); });
    }
    return result;
}
