/*
 * Picks the Qt platform from DISPLAY and creates the process's one QApplication on first need.
 */
#include "BenchApp.h"

#include <QApplication>

#include <cstdlib>

namespace qm::bench {

bool haveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

void ensureQtApp()
{
    if (QCoreApplication::instance()) return;
    if (!haveDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "quiltmark_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

}  // namespace qm::bench
