#include "app/SetForm.h"
#include "app/T_Form1.h"
#include "app/WindowRules.h"
#include "platform/QtClipboard.h"
#include "platform/QtFileDialogs.h"
#include "platform/QtPrompter.h"
#include "platform/XcbHotKey.h"
#include "platform/XcbScreen.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[])
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "quiltmark: no X display (DISPLAY is not set); Quiltmark needs an X11 desktop\n");
        return 1;
    }
    if (const char* session = std::getenv("XDG_SESSION_TYPE"); session && std::strcmp(session, "wayland") == 0)
        std::fprintf(stderr, "quiltmark: warning: this is a Wayland session; screen grabs and the Print Screen key "
                             "need an X11 session and will not see Wayland windows\n");
    qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(qm::ProgramTitle));
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> parameters;
    for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);

    qm::XcbScreen screen;
    qm::XcbHotKey hotKey;
    qm::QtClipboard clipboard;
    qm::QtPrompter prompter;
    qm::QtFileDialogs fileDialogs;
    int result = 0;
    {
        qm::T_Form1 form({screen, hotKey, clipboard, prompter, fileDialogs, &QSystemTrayIcon::isSystemTrayAvailable},
                          parameters);
        prompter.setParent(&form);
        fileDialogs.setParent(&form);
        qm::SettingsChooserOnDemand setForm;
        form.setSettingsChooser(&setForm);
        if (!form.startHidden()) form.show();
        result = QApplication::exec();
        form.runCommand([&] { form.FormDestroy(); });
    }
    return result;
}
