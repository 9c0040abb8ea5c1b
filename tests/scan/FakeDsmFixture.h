/*
 * A test sets the scenario with script(), runs the kit and then checks the boxes in prompter, the
 * calls in host and the trace file. The fake library is loaded at run time and shares no objects
 * with the test, so environment variables carry the script and the trace path to it. It reads the
 * script when the Source Manager is opened, so script() must come before the operation. Notices
 * may reach the host from the source's own thread, which is why its wake flag is kept under a
 * lock.
 */
#pragma once

// What the kit's tests share: recording fakes of the window's services and a fixture that
// scripts the fake Source Manager and reads back what it received.

#include "platform/Prompter.h"
#include "scan/ScanCommands.h"
#include "scan/SourceChooser.h"
#include "scan/TwainKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace scantest {

// The defaulted comparison lets a test compare a whole list of boxes at once.
struct Box {
    std::string caption;
    std::string text;
    qm::BoxIcon icon;
    bool operator==(const Box&) const = default;
};

// GoogleTest finds this through the namespace of Box, so the two must stay together. Without it a
// failed comparison would print raw bytes.
inline void PrintTo(const Box& b, std::ostream* os) { *os << "{" << b.caption << ", " << b.text << ", " << int(b.icon) << "}"; }

class RecordingPrompter : public qm::Prompter {
public:
    bool ask(const std::string& caption, const std::string& text, qm::BoxIcon icon, qm::BoxButtons) override
    {
        boxes.push_back({caption, text, icon});
        // Every question is answered with false; a test cannot make this fake agree.
        return false;
    }
    void tell(const std::string& caption, const std::string& text, qm::BoxIcon icon) override
    {
        boxes.push_back({caption, text, icon});
    }
    std::vector<Box> boxes;
};

class ScriptedChooser : public qm::SourceChooser {
public:
    std::optional<std::size_t> choose(const std::vector<qm::SourceInfo>& sources, std::optional<std::size_t> current) override
    {
        ++calls;
        // The list is copied, so a test can look at it after the operation has ended. An empty
        // answer stands for choosing nothing.
        shown = sources;
        shownCurrent = current;
        return answer;
    }
    std::optional<std::size_t> answer;
    int calls = 0;
    std::vector<qm::SourceInfo> shown;
    std::optional<std::size_t> shownCurrent;
};

// Stands in for the main window. Waiting for events blocks until the kit is woken, as the
// real event loop does; a wait that is never woken ends the acquisition instead of hanging.
class FakeScanHost : public qm::ScanHost {
public:
    void processEvents() override
    {
        ++waits;
        // The function is taken out and cleared before it runs, because it may start something
        // that waits again and would otherwise run it twice. It runs before the lock is taken, so
        // it may call wake() itself.
        if (duringWait) {
            auto once = std::move(duringWait);
            duringWait = nullptr;
            once();
        }
        std::unique_lock lock(mutex_);
        // The flag is tested before sleeping, so a wake that came before the wait is not lost.
        // After five seconds timedOut is set, and quitRequested() is true from then on.
        if (!cv_.wait_for(lock, std::chrono::seconds(5), [this] { return woken_; })) timedOut = true;
        // Clearing the flag uses up the wake. Several wakes before one wait count as one.
        woken_ = false;
    }
    void wake() override
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
        cv_.notify_all();
    }
    bool quitRequested() const override { return quit || timedOut; }
    void hideHelp() override { calls.push_back("hideHelp"); }
    void hideClip() override { calls.push_back("hideClip"); }
    void presentClip() override { calls.push_back("presentClip"); }
    void bringUp() override { calls.push_back("bringUp"); }
    void scanStarted(const std::string& device) override { calls.push_back("scanStarted " + device); }
    void scanProgress(long long rowsRead, long long rowsExpected) override
    {
        lastRows = rowsRead;
        expectedRows = rowsExpected;
        // A negative limit switches this off, and 0 cancels at the first report. With 100, a
        // report of 64 rows passes and one of 128 cancels. Nothing here clears the flag again.
        if (cancelAtRows >= 0 && rowsRead >= cancelAtRows) cancelled = true;
    }
    bool cancelRequested() const override { return cancelled; }
    void scanEnded() override { calls.push_back("scanEnded"); }

    std::vector<std::string> calls;
    std::function<void()> duringWait;  // runs once inside the first wait, like a command given meanwhile
    bool quit = false;
    bool timedOut = false;
    long long cancelAtRows = -1;  // the user cancels once the scan has read this many rows
    bool cancelled = false;
    long long lastRows = 0;
    long long expectedRows = 0;
    int waits = 0;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

// These names must match, letter for letter, what the fake's name() puts together from group, data
// type and message.
inline const std::string OpenDsm = "DG_CONTROL/DAT_PARENT/MSG_OPENDSM";
inline const std::string CloseDsm = "DG_CONTROL/DAT_PARENT/MSG_CLOSEDSM";
inline const std::string EntryPoint = "DG_CONTROL/DAT_ENTRYPOINT/MSG_GET";
inline const std::string GetDefault = "DG_CONTROL/DAT_IDENTITY/MSG_GETDEFAULT";
inline const std::string GetFirst = "DG_CONTROL/DAT_IDENTITY/MSG_GETFIRST";
inline const std::string GetNext = "DG_CONTROL/DAT_IDENTITY/MSG_GETNEXT";
inline const std::string SetDefault = "DG_CONTROL/DAT_IDENTITY/MSG_SET";
inline const std::string OpenDs = "DG_CONTROL/DAT_IDENTITY/MSG_OPENDS";
inline const std::string CloseDs = "DG_CONTROL/DAT_IDENTITY/MSG_CLOSEDS";
inline const std::string Callback2 = "DG_CONTROL/DAT_CALLBACK2/MSG_REGISTER_CALLBACK";
inline const std::string Callback1 = "DG_CONTROL/DAT_CALLBACK/MSG_REGISTER_CALLBACK";
inline const std::string EnableDs = "DG_CONTROL/DAT_USERINTERFACE/MSG_ENABLEDS";
inline const std::string DisableDs = "DG_CONTROL/DAT_USERINTERFACE/MSG_DISABLEDS";
inline const std::string Transfer = "DG_IMAGE/DAT_IMAGENATIVEXFER/MSG_GET";
inline const std::string EndXfer = "DG_CONTROL/DAT_PENDINGXFERS/MSG_ENDXFER";

inline const Box LoadFailed{"TWAIN Error", "Unable to load Source Manager (libtwaindsm.so.2)", qm::BoxIcon::Warning};
inline const Box OpenFailed{"TWAIN Error", "Unable to open Source Manager (libtwaindsm.so.2)", qm::BoxIcon::Warning};
inline const Box LastError{"TWAIN Error", "TWAIN_ReportLastError: an error occurred", qm::BoxIcon::Warning};
inline const Box AssertionFailed{"TwainKit", "Assertion failed", qm::BoxIcon::None};

// The fake is never loaded by anyone but the kit, so after an operation it must be gone.
inline bool fakeStillLoaded()
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process. That handle counts
    // as a reference, so it is closed again, or the check itself would keep the library loaded.
    void* handle = dlopen(FAKE_DSM_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

class FakeDsmTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Names of parameterized tests contain slashes, which would be taken for folders:
        // Kit/Scan-Works/0 becomes Kit_Scan-Works_0.
        for (char& c : name)
            if (c == '/') c = '_';
        tracePath_ = testing::TempDir() + "twain-trace-" + name;
        // The fake appends to the file, so lines left by an earlier run would mix with the new
        // ones.
        std::remove(tracePath_.c_str());
        setenv("QUILTMARK_FAKE_DSM_TRACE", tracePath_.c_str(), 1);
    }
    void TearDown() override
    {
        std::remove(tracePath_.c_str());
        unsetenv("QUILTMARK_FAKE_DSM_TRACE");
        unsetenv("QUILTMARK_FAKE_DSM_SCRIPT");
    }

    void script(const std::string& words) { setenv("QUILTMARK_FAKE_DSM_SCRIPT", words.c_str(), 1); }

    // Picks the lines of one kind and drops the letter and the space after it. A file that was
    // never written gives an empty list.
    std::vector<std::string> traceLines(char kind) const
    {
        std::vector<std::string> lines;
        std::ifstream in(tracePath_);
        for (std::string line; std::getline(in, line);)
            if (line.size() > 2 && line[0] == kind) lines.push_back(line.substr(2));
        return lines;
    }
    std::vector<std::string> triplets() const { return traceLines('T'); }
    // The values the fake recorded under key, in order.
    std::vector<std::string> recorded(const std::string& key) const
    {
        std::vector<std::string> values;
        // The equals sign is part of the prefix, so a key does not match a longer key that starts
        // with it.
        for (const std::string& line : traceLines('I'))
            if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
        return values;
    }
    // Every operation ends with the library unloaded, every block released and no protocol slip.
    void expectCleanEnd(const qm::TwainKit& kit) const
    {
        EXPECT_EQ(kit.state(), qm::SourceManagerUnloaded);
        EXPECT_FALSE(fakeStillLoaded());
        EXPECT_EQ(recorded("error"), std::vector<std::string>{});
        // One such line is recorded each time the Source Manager is closed. An operation that
        // never got that far has none, and the loop passes.
        for (const std::string& blocks : recorded("blocks")) EXPECT_EQ(blocks, "0 locked=0");
        EXPECT_FALSE(host.timedOut);
    }

    RecordingPrompter prompter;
    ScriptedChooser chooser;
    FakeScanHost host;
    // Declared after the three services, so it is built after them and destroyed before them.
    qm::TwainKit kit{prompter, chooser, host, {FAKE_DSM_PATH}};

private:
    std::string tracePath_;
};

}  // namespace scantest
