/*
 * Tests the two Qt parts of scanning by driving a real event loop. The wait is woken from a second
 * thread, with a timer as a watchdog so that a lost wake shows up as a failure. The chooser blocks
 * in its modal dialog, so its answer is queued beforehand and runs inside the dialog's own loop.
 */
#include "scan/QtEventWait.h"
#include "scan/QtSourceChooser.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qm;

namespace {

// Needs a QApplication created before the tests run; without one a null pointer would be
// dereferenced.
QApplication& app()
{
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

TEST(QtEventWait, AWakeFromAnotherThreadEndsTheWait)
{
    app();
    QtEventWait wait;
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] { watchdogFired = true; });
    watchdog.start(10000);

    std::atomic<bool> woke = false;
    std::thread source([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        woke = true;
        wait.wake();
    });
    while (!woke && !watchdogFired) wait.processEvents();
    // The thread uses wait and woke by reference, so it has to end before they go out of scope.
    source.join();
    EXPECT_FALSE(watchdogFired);
}

// Answers the chooser's dialog once it is up: picks a row, or cancels with row -1.
void answerChooser(int row, std::vector<QString>* shown, int* preselected)
{
    // Captures by value because this function has returned by the time the timer fires; call it
    // before choose().
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("sources"));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i) shown->push_back(list->item(i)->text());
        *preselected = list->currentRow();
        if (row < 0) {
            dialog->reject();
            return;
        }
        list->setCurrentRow(row);
        dialog->accept();
    });
}

TEST(QtSourceChooser, ShowsTheSourcesWithTheDefaultPreselectedAndReturnsThePick)
{
    app();
    const std::vector<SourceInfo> sources{{"Flatbed A", "Acme", "Flatbeds", "2.0"},
                                          {"Camera B", "Bolt", "Cameras", "2.1"},
                                          {"test:0", "Noname", "frontend-tester", "virtual device", SourceBackend::Sane}};
    QtSourceChooser chooser;

    std::vector<QString> shown;
    // Neither a row nor Qt's -1 for no current row, so an answer that did not run shows up.
    int preselected = -2;
    answerChooser(0, &shown, &preselected);
    EXPECT_EQ(chooser.choose(sources, 1), std::optional<std::size_t>(0));
    EXPECT_EQ(shown, (std::vector<QString>{"Flatbed A", "Camera B", "Noname frontend-tester (test:0) - SANE"}));
    EXPECT_EQ(preselected, 1);

    shown.clear();
    answerChooser(-1, &shown, &preselected);
    EXPECT_EQ(chooser.choose(sources, std::nullopt), std::nullopt);
    EXPECT_EQ(preselected, 0);

    shown.clear();
    answerChooser(-1, &shown, &preselected);
    EXPECT_EQ(chooser.choose({}, std::nullopt), std::nullopt);
    EXPECT_TRUE(shown.empty());
}

}  // namespace
