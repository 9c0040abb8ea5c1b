#pragma once

#include "app/T_Form1.h"
#include "platform/FakeClipboard.h"
#include "platform/FakeHotKey.h"
#include "platform/FakeScreen.h"
#include "platform/FileDialogs.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

// Answers questions from a script and records every box shown.
struct FakePrompter : Prompter {
    struct Box {
        std::string caption, text;
        BoxIcon icon;
        bool question;
    };
    std::deque<bool> answers;  // empty: every question is answered No / Cancel
    std::vector<Box> boxes;
    // Runs while a question is open, as the events a real box lets through would.
    std::function<void()> whileAsking;

    bool ask(const std::string& caption, const std::string& text, BoxIcon icon, BoxButtons) override
    {
        boxes.push_back({caption, text, icon, true});
        if (whileAsking) whileAsking();
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void tell(const std::string& caption, const std::string& text, BoxIcon icon) override
    {
        boxes.push_back({caption, text, icon, false});
    }
};

struct FakeFileDialogs : FileDialogs {
    std::optional<std::string> openAnswer, saveAnswer;
    std::size_t saveFilter = 0;  // the filter entry the save dialog answers with
    std::vector<FileDialogRequest> requests;
    std::optional<std::string> openPicture(const FileDialogRequest& r) override
    {
        requests.push_back(r);
        return openAnswer;
    }
    std::optional<SaveDialogAnswer> savePicture(const FileDialogRequest& r) override
    {
        requests.push_back(r);
        if (!saveAnswer) return std::nullopt;
        return SaveDialogAnswer{*saveAnswer, saveFilter};
    }
};

// The QApplication the test's main() made.
inline QApplication& app()
{
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Counts the key presses that reach a widget.
struct KeyCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) ++presses;
        return false;
    }
};

// Counts the paints of a widget and asks for one every few milliseconds, as a window being
// uncovered again and again would.
struct PaintWatch : QObject {
    explicit PaintWatch(QWidget* widget) : widget(widget)
    {
        widget->installEventFilter(this);
        QObject::connect(&ask, &QTimer::timeout, widget, [widget] { widget->update(); });
        ask.start(5);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && during && during()) ++paints;
        return false;
    }
    QWidget* widget;
    QTimer ask;
    std::function<bool()> during;
    int paints = 0;
};

// Presses and releases a key on the target, as typing does.
inline void typeKey(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

// Writes text as the whole file, making its folder.
inline void writeFile(const std::string& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
}

// The whole file; empty when it cannot be read.
inline std::string readFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// The screen's pixels in the rectangle r.
inline Bitmap screenArea(const FakeScreen& screen, Rect r)
{
    Bitmap b(r.width(), r.height(), PixelFormat::Bit32);
    b.copyRect(screen.pixels, r, 0, 0);
    return b;
}

// Same size and the same colour at every pixel, whatever the formats.
inline bool sameColours(const Bitmap& a, const Bitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

// A main window on the offscreen platform over fake services, with a private settings folder.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
    }

    T_Form1& makeForm(std::vector<std::string> parameters = {})
    {
        form = std::make_unique<T_Form1>(
            PlatformServices{screen, hotKey, clipboard, prompter, dialogs, [this] { return trayAvailable; }, nullptr, windowFrame},
            std::move(parameters));
        return *form;
    }

    template <typename W>
    W* child(const char* name)
    {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // A hidden window whose Picture is one joined Clip of 200 x 100.
    T_Form1& makeFormWithPicture()
    {
        T_Form1& f = makeForm({"-h"});
        f.captureRect() = {0, 0, 200, 100};
        f.runCommand([&] { f.CaptureClick(); });
        f.runCommand([&] { f.StitchBClick(); });
        return f;
    }

    // Shows the window, makes it active and gives the Delay spin box (set to 1 ms) the focus.
    QSpinBox* focusDelay(T_Form1& f)
    {
        f.show();
        QApplication::setActiveWindow(&f);
        auto* delay = child<QSpinBox>("Delay");
        delay->setValue(1);
        delay->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), delay);
        return delay;
    }

    std::string caption() const { return form->windowTitle().toStdString(); }
    std::string settingsFile() const { return configDir.path().toStdString() + "/quiltmark/dedizizu.ini"; }

    // The settings file the next window reads.
    void writeSettings(const std::string& text)
    {
        const QString dir = configDir.path() + QStringLiteral("/quiltmark");
        QDir().mkpath(dir);
        QFile file(dir + QStringLiteral("/dedizizu.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
    }

    QTemporaryDir configDir;
    FakeScreen screen{1024, 768};
    FakeHotKey hotKey;
    FakeClipboard clipboard;
    FakePrompter prompter;
    FakeFileDialogs dialogs;
    bool trayAvailable = true;
    WindowFrame* windowFrame = nullptr;  // the toolkit's own geometry unless a test sets one
    std::unique_ptr<T_Form1> form;
};

}  // namespace qm::test
