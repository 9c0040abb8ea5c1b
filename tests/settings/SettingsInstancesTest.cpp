// Two instances of the program (on two displays, say) sharing one settings file and exiting at
// the same moment, each with a set of its own.
#include "app/Settings.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace qm;
using qm::test::TempDir;
using qm::test::writeFile;

namespace {

// The values depend on the instance, the round or both, so a mix-up of the two sets or a value
// left from another round shows. In round 3 the delay is 31 for instance 0 and 32 for instance 1.
Settings valuesOf(int instance, int round)
{
    Settings s = defaultSettings(1024, 768, PixelFormat::Bit24);
    s.captureRect = {instance, round, 500 + instance, 400 + round};
    s.layout = {100 + round, 80 + instance, 3, 4};
    s.delay = 10 * round + instance + 1;
    s.horzPanes = 2 + instance;
    s.autoMode = instance == 1;
    s.popUp = instance == 0;
    s.maxAutoError = round;
    s.loadDir = "/load/" + std::to_string(instance);
    s.saveDir = "/save/" + std::to_string(round);
    s.scanSource = "scanner " + std::to_string(instance);
    return s;
}

// The keys SaveSettings writes, as LoadSettings reads them back.
Settings stored(const Settings& s)
{
    // Starting from the defaults means that a field not copied below is expected to load as its
    // default.
    Settings back = defaultSettings(1024, 768, PixelFormat::Bit24);
    back.captureRect = s.captureRect;
    back.layout = s.layout;
    back.delay = s.delay;
    back.horzPanes = s.horzPanes;
    back.autoMode = s.autoMode;
    back.popUp = s.popUp;
    back.maxAutoError = s.maxAutoError;
    back.loadDir = s.loadDir;
    back.saveDir = s.saveDir;
    back.scanSource = s.scanSource;
    return back;
}

}  // namespace

TEST(SettingsInstances, TwoExitingTogetherKeepEveryKeyOfBoth)
{
    TempDir dir;
    const std::string path = dir.file("quiltmark/dedizizu.ini");
    const std::string sets[] = {"Left Display", "Right Display"};
    std::filesystem::create_directories(dir.path() / "quiltmark");
    // Which child writes first is up to the scheduler, so the race is run twenty times.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Each round starts without the two sets, and with a section neither instance knows, which
        // has to survive both writes.
        writeFile(path, "[CAPTUREINFO]\nCurrent Set=CAPTUREINFO\n[Kept]\nFrom Elsewhere=1\n");
        // Both read the file first, as each did at its start, then wait for one signal to write.
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t children[2] = {-1, -1};
        for (int instance = 0; instance < 2; ++instance) {
            children[instance] = ::fork();
            ASSERT_GE(children[instance], 0);
            if (children[instance] == 0) {
                ::close(go[1]);
                std::string set = sets[instance];
                (void)LoadSettings(path, false, set, defaultSettings(1024, 768, PixelFormat::Bit24));
                char byte = 0;
                // The read returns 0 once no process holds the pipe's writing end. Each child
                // therefore closes its own copy first; with one left open, both would wait for
                // ever.
                const bool started = ::read(go[0], &byte, 1) == 0;  // the parent closes its end
                // The child has to leave through _exit whatever happens. Otherwise it would go on
                // running the test as a second copy and remove the parent's temporary folder.
                // Status 2 stands for a failed save, 3 for a start without the signal.
                try {
                    SaveSettings(path, set, valuesOf(instance, round), false);
                } catch (...) {
                    ::_exit(2);
                }
                ::_exit(started ? 0 : 3);
            }
        }
        ::close(go[0]);
        ::close(go[1]);  // both children go at once
        for (pid_t child : children) {
            int status = -1;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        for (int instance = 0; instance < 2; ++instance) {
            std::string set = sets[instance];
            const Settings read = LoadSettings(path, false, set, defaultSettings(1024, 768, PixelFormat::Bit24));
            EXPECT_EQ(read, stored(valuesOf(instance, round))) << set;
        }
        const std::string text = test::readFile(path);
        EXPECT_NE(text.find("[Kept]\nFrom Elsewhere=1\n"), std::string::npos) << text;
        // The instance that wrote last decides the current set, and either may be the last.
        EXPECT_TRUE(text.find("Current Set=Left Display") != std::string::npos ||
                    text.find("Current Set=Right Display") != std::string::npos)
            << text;
    }
}
