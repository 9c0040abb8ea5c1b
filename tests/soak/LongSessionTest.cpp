// A long session in the main window on the offscreen platform: rounds of ten captures and
// joins in Auto mode, a crop and its undo, a turn, a save and New. Every step is checked as a
// person would see it (caption, Picture size, no error box), and the memory the process holds
// after each round must level off.
#include "app/WindowFixture.h"

#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface (the compiler here ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

// Freed blocks stay resident in the sanitizer's quarantine (256 MiB by default) to catch late
// uses; a session this long would fill it only slowly and resident memory would seem to grow.
// A smaller quarantine still spans several rounds of frees and lets resident memory settle.
// ASAN_OPTIONS given at run time take precedence.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
#else
#include <malloc.h>
#endif

using namespace qm;
using namespace qm::test;

namespace {

constexpr int Rounds = 50;
constexpr int Columns = 5;
constexpr int Rows = 2;
constexpr int ClipWidth = 160;
constexpr int ClipHeight = 120;
constexpr int HorzStep = 150;  // clips overlap by 10 pixels each way
constexpr int VertStep = 110;
constexpr int PictureWidth = (Columns - 1) * HorzStep + ClipWidth;
constexpr int PictureHeight = (Rows - 1) * VertStep + ClipHeight;
constexpr Rect CaptureArea{40, 30, 40 + ClipWidth, 30 + ClipHeight};

// The large image the session scrolls over; the screen shows one part of it at a time. Like a
// map or a document it has few colours (64), so a save's reduction to a palette keeps every
// pixel, and the clips joined after it still match the Picture exactly.
Color sceneColor(int x, int y)
{
    std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const auto level = [](std::uint32_t bits) { return (bits & 3u) * 85u; };
    return rgb(level(h), level(h >> 2), level(h >> 4));
}

std::int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Bytes of heap in use by the program: what the sanitizer allocator counts as live (freed
// blocks waiting in its quarantine excluded), or what malloc has handed out.
std::int64_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return std::int64_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = ::mallinfo2();
    return std::int64_t(m.uordblks + m.hblkhd);
#endif
}

struct Sample {
    std::int64_t resident, heap;
};

std::int64_t peak(const std::vector<Sample>& samples, int from, int to, std::int64_t Sample::*field)
{
    std::int64_t p = 0;
    for (int i = from; i < to; ++i) p = std::max(p, samples[std::size_t(i)].*field);
    return p;
}

double mib(std::int64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

class LongSessionTest : public WindowTest {
protected:
    // Puts the part of the scene that grid cell (column, row) covers on the screen, inside the
    // capture rectangle, as scrolling the document there would.
    void showCell(int column, int row)
    {
        for (int y = 0; y < ClipHeight; ++y)
            for (int x = 0; x < ClipWidth; ++x)
                screen.pixels.setPixel(CaptureArea.left + x, CaptureArea.top + y,
                                       sceneColor(column * HorzStep + x, row * VertStep + y));
    }

    // The Picture equals the part of the scene the grid covers.
    void expectPictureIsTheScene(int round)
    {
        const Bitmap& p = form->picture();
        ASSERT_EQ(p.width(), PictureWidth) << "round " << round;
        ASSERT_EQ(p.height(), PictureHeight) << "round " << round;
        for (int y = 0; y < PictureHeight; ++y)
            for (int x = 0; x < PictureWidth; ++x)
                if (p.pixel(x, y) != sceneColor(x, y)) {
                    FAIL() << "round " << round << ": pixel (" << x << ", " << y << ") differs";
                }
    }

    void expectNoErrorBox(int round, const char* step)
    {
        ASSERT_TRUE(prompter.boxes.empty()) << "round " << round << ", " << step << ": box \""
                                            << prompter.boxes.front().text << "\"";
    }

    // A right-button press on the Picture at (x, y) in Picture coordinates, as before its menu.
    void pressOnPicture(int x, int y)
    {
        emit form->pictureView()->pictureMousePressed(Qt::RightButton, x, y);
    }
};

// The five turns of the Picture menu and the Picture size each leaves.
struct Turn {
    int menuIndex;
    const char* name;
    bool swapsSides;
};
constexpr Turn Turns[] = {{6, "Rotate 180", false}, {7, "Rotate 90", true}, {8, "Rotate -90", true},
                          {9, "Mirror", false},     {10, "Flip", false}};

}  // namespace

TEST_F(LongSessionTest, FiveHundredJoinsWithSavesCropsAndTurnsHoldSteadyInMemory)
{
    screen.pixels = Bitmap(320, 240, PixelFormat::Bit32);
    screen.pixels.fill(White);
    QTemporaryDir saveDir;
    ASSERT_TRUE(saveDir.isValid());

    T_Form1& f = makeForm({"-h"});
    f.captureRect() = CaptureArea;
    f.layout() = GridLayout{HorzStep, VertStep, 0, 0};
    child<QSpinBox>("Delay")->setValue(1);
    child<QSpinBox>("HrzP")->setValue(Columns);
    child<QCheckBox>("PopupC")->setChecked(false);
    child<QCheckBox>("AutoC")->setChecked(true);
    child<QSpinBox>("AErrors")->setValue(50);
    QMenu* pictureMenu = f.pictureMenu();
    ASSERT_NE(pictureMenu, nullptr);
    const char* const extensions[] = {"png", "gif", "bmp"};

    std::vector<Sample> samples;
    for (int round = 0; round < Rounds; ++round) {
        // Ten captures and joins over a 5x2 grid, the best-fit search running for each.
        for (int row = 0; row < Rows; ++row)
            for (int column = 0; column < Columns; ++column) {
                showCell(column, row);
                f.runCommand([&] { f.CaptureClick(); });
                ASSERT_EQ(caption(), "Quiltmark  [Clip available]") << "round " << round;
                ASSERT_EQ(f.clipPosition(), (Point{column * HorzStep, row * VertStep})) << "round " << round;
                f.runCommand([&] { f.StitchBClick(); });
                ASSERT_EQ(caption(), "Quiltmark  [Not Saved]") << "round " << round << ", cell " << column << "," << row;
                ASSERT_FALSE(f.clipAvailable());
                ASSERT_NO_FATAL_FAILURE(expectNoErrorBox(round, "join"));
            }
        ASSERT_EQ(f.joinCount(), Columns * Rows);
        ASSERT_NO_FATAL_FAILURE(expectPictureIsTheScene(round));

        // Crop to an inner rectangle, then undo.
        pressOnPicture(20 + round, 10);
        pictureMenu->actions().at(0)->trigger();  // Upper Left
        pressOnPicture(PictureWidth - 30, PictureHeight - 20 - round % 7);
        pictureMenu->actions().at(1)->trigger();  // Lower Right
        ASSERT_TRUE(f.cropMark().set);
        const int cropWidth = f.cropMark().width;
        const int cropHeight = f.cropMark().height;
        ASSERT_LT(cropWidth, PictureWidth - 40);
        ASSERT_LT(cropHeight, PictureHeight - 20);
        pictureMenu->actions().at(3)->trigger();  // Crop Picture
        ASSERT_EQ(f.picture().width(), cropWidth) << "round " << round;
        ASSERT_EQ(f.picture().height(), cropHeight) << "round " << round;
        ASSERT_EQ(f.picture().pixel(0, 0), sceneColor(20 + round, 10)) << "round " << round;
        pictureMenu->actions().at(4)->trigger();  // Undo Crop
        ASSERT_NO_FATAL_FAILURE(expectPictureIsTheScene(round));
        ASSERT_NO_FATAL_FAILURE(expectNoErrorBox(round, "crop"));

        // One turn, a different one each round.
        const Turn& turn = Turns[round % std::size(Turns)];
        pictureMenu->actions().at(turn.menuIndex)->trigger();
        ASSERT_EQ(f.picture().width(), turn.swapsSides ? PictureHeight : PictureWidth) << turn.name;
        ASSERT_EQ(f.picture().height(), turn.swapsSides ? PictureWidth : PictureHeight) << turn.name;
        ASSERT_NO_FATAL_FAILURE(expectNoErrorBox(round, turn.name));

        // Save (PNG, GIF and BMP in turn, each type overwriting its file), then New.
        const std::string path =
            saveDir.filePath(QStringLiteral("session.%1").arg(QLatin1String(extensions[round % 3]))).toStdString();
        dialogs.saveAnswer = path;
        f.runCommand([&] { f.SaveBClick(); });
        ASSERT_NO_FATAL_FAILURE(expectNoErrorBox(round, "save"));
        ASSERT_EQ(caption(), "Quiltmark  [Saved to " + path + "]") << "round " << round;
        ASSERT_FALSE(f.pictureUnsaved());
        ASSERT_GT(QFileInfo(QString::fromStdString(path)).size(), 1000) << path;
        f.runCommand([&] { f.NewBClick(); });
        ASSERT_NO_FATAL_FAILURE(expectNoErrorBox(round, "new"));
        ASSERT_EQ(caption(), "Quiltmark  [Empty]");
        ASSERT_EQ(f.joinCount(), 0);
        ASSERT_EQ(child<QSpinBox>("VCnt")->value(), 0);

        // The grid the session taught stays as it was.
        ASSERT_EQ(f.layout(), (GridLayout{HorzStep, VertStep, 0, 0}));
        QApplication::processEvents();
        samples.push_back({residentBytes(), heapInUse()});
    }
    EXPECT_EQ(screen.grabCount, Rounds * Columns * Rows);

    std::printf("round  resident MiB  heap in use MiB\n");
    for (std::size_t i = 0; i < samples.size(); ++i)
        std::printf("%5zu  %12.1f  %15.2f\n", i + 1, mib(samples[i].resident), mib(samples[i].heap));

    // The first rounds fill caches (fonts, Qt's pixmaps, the sanitizer's quarantine of freed
    // blocks); after them, what the process holds must stay where it was.
    constexpr int WarmUp = 5, Window = 10;
    const std::int64_t earlyResident = peak(samples, WarmUp, WarmUp + Window, &Sample::resident);
    const std::int64_t lateResident = peak(samples, Rounds - Window, Rounds, &Sample::resident);
    const std::int64_t earlyHeap = peak(samples, WarmUp, WarmUp + Window, &Sample::heap);
    const std::int64_t lateHeap = peak(samples, Rounds - Window, Rounds, &Sample::heap);
    std::printf("peak resident: rounds %d-%d %.1f MiB, last %d rounds %.1f MiB\n", WarmUp + 1, WarmUp + Window,
                mib(earlyResident), Window, mib(lateResident));
    std::printf("peak heap in use: rounds %d-%d %.2f MiB, last %d rounds %.2f MiB\n", WarmUp + 1, WarmUp + Window,
                mib(earlyHeap), Window, mib(lateHeap));
    EXPECT_LE(lateResident, earlyResident + std::max<std::int64_t>(earlyResident / 4, 32 << 20));
    EXPECT_LE(lateHeap, earlyHeap + std::max<std::int64_t>(earlyHeap / 10, 2 << 20));
}
