// The clipboard intake against a real X server: another program (xclip) puts a picture on
// the clipboard, the Qt clipboard reports the change, and WMDrawClipboard cuts the Clip.
#include "files/ClipboardIntake.h"
#include "platform/QtClipboard.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

// The shell's "command -v" exits with 0 when it finds the program; its output is thrown away.
bool onPath(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null").c_str()) == 0; }

// An Xvfb server of its own for the test process, on the first free display number from 70.
class Xvfb {
public:
    // Tries displays 70 to 119 until a server answers. On success display_ and pid_ stay set; when
    // no number works display_ is left empty, which is how the caller learns of the failure.
    Xvfb()
    {
        for (int n = 70; n < 120; ++n) {
            // A socket or a lock file means the number is taken, or was left behind by another
            // server.
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            display_ = ":" + std::to_string(n);
            pid_ = ::fork();
            // execlp returns only when it fails. _exit then ends the child without running the
            // exit handlers it inherited from the test process.
            if (pid_ == 0) {
                ::execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset",
                         static_cast<char*>(nullptr));
                ::_exit(127);
            }
            const auto socket = "/tmp/.X11-unix/X" + std::to_string(n);
            // The socket appears once the server listens. The wait is at most 100 * 100 ms, about
            // 10 seconds for each display number.
            for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (fs::exists(socket)) return;
            stop();
        }
        display_.clear();
    }
    ~Xvfb() { stop(); }
    const std::string& display() const { return display_; }

private:
    void stop()
    {
        // This guard matters: kill with -1 would signal every process the user may signal, and
        // with 0 the test's own process group.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // Makes a second call harmless, so the destructor can follow a stop() made in the
        // constructor.
        pid_ = -1;
    }
    std::string display_;
    pid_t pid_ = -1;
};

class RecordingHost : public ClipboardIntakeHost {
public:
    int presented = 0;
    void BringUp() override {}
    void HideHelp() override {}
    void PresentClip(bool) override { ++presented; }
    void EndPictureEditing() override {}
};

// Runs the Qt event loop until done() holds or 10 seconds pass. Clipboard changes arrive as
// events, so merely sleeping would never see one.
template <typename Done>
bool waitFor(Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(ClipboardIntakeOnX11, APictureThatXclipPutsOnTheClipboardBecomesTheClip)
{
    if (!onPath("Xvfb") || !onPath("xclip")) GTEST_SKIP() << "Xvfb and xclip are needed";
    // Declared before the application, so it is destroyed after it and the server outlives Qt's
    // connection.
    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    // Both variables must be set before QGuiApplication is constructed, which is when Qt picks its
    // platform and connects.
    qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "load_e2e_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    // A screen-sized picture in which every pixel has its own colour.
    QImage screen(640, 480, QImage::Format_RGB32);
    // Red and green repeat after 256 pixels, and blue tells the repeats apart: (300, 260) gives
    // 44, 4 and 64 + 1 = 65.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) screen.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 64 + y / 256));
    const fs::path file = fs::temp_directory_path() / ("quiltmark-intake-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(screen.save(QString::fromStdString(file.string()), "PNG"));

    QtClipboard clipboard;
    Bitmap clip(4, 4, PixelFormat::Bit8);
    const Bitmap before = clip;
    const Rect captureRect{100, 50, 300, 200};
    // With 0 here the Clip takes the clipboard picture's format, so colours can be compared
    // exactly below although the Clip starts as Bit8.
    ClipboardIntakeState state{clip, captureRect, 0, false};
    RecordingHost host;
    int changes = 0;
    clipboard.onChanged = [&] {
        ++changes;
        WMDrawClipboard(clipboard.bitmap(), state, host);
    };

    // Text only: noticed, but nothing is taken.
    ASSERT_EQ(std::system(("echo words | DISPLAY=" + server.display() + " xclip -selection clipboard").c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return changes > 0; })) << "no clipboard change was reported";
    // The handler counts the change and calls the intake in one go, so by now the intake has
    // already seen the text.
    EXPECT_EQ(host.presented, 0);
    EXPECT_TRUE(clip.samePixels(before));

    const std::string put = "DISPLAY=" + server.display() + " xclip -selection clipboard -t image/png -i " + file.string();
    // xclip goes to the background to serve the selection, so the command returns while the
    // picture is still on offer.
    ASSERT_EQ(std::system(put.c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return host.presented > 0; })) << "the picture did not reach the intake";
    // Removed only after the picture has arrived, so xclip cannot miss the file while it still
    // needs it.
    fs::remove(file);

    ASSERT_EQ(clip.width(), 200);
    ASSERT_EQ(clip.height(), 150);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(clip.pixel(x, y), screen.pixel(x + 100, y + 50) & 0xFFFFFFu) << x << "," << y;
}

}  // namespace
}  // namespace qm
