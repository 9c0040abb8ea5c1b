// Start-up of the program beside a minimal Qt Widgets program: from starting the process to its
// top-level window being mapped on the X display. Both are watched the same way, from outside:
// this process listens on the root window for new top-level windows and takes the first one
// whose _NET_WM_PID names the started process. The process is then killed. Needs an X display;
// Xvfb gives steady figures.
#include "BenchApp.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// An X connection that sees every top-level window created, mapped and destroyed.
class TopLevelWatcher {
public:
    TopLevelWatcher()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        XcbReply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr),
            &std::free);
        if (atom) pidAtom_ = atom->atom;
        xcb_flush(connection_);
    }
    ~TopLevelWatcher() { xcb_disconnect(connection_); }
    TopLevelWatcher(const TopLevelWatcher&) = delete;
    TopLevelWatcher& operator=(const TopLevelWatcher&) = delete;

    bool ok() const { return !xcb_connection_has_error(connection_) && pidAtom_ != XCB_ATOM_NONE; }

    // Waits for a top-level window of the process to be mapped; the time it was seen, or
    // nothing when the deadline passed first.
    std::optional<Clock::time_point> waitForMap(pid_t pid, Clock::time_point deadline, xcb_window_t& window)
    {
        while (auto event = nextEvent(deadline)) {
            if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) continue;
            const Clock::time_point seen = Clock::now();
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (map->override_redirect || ownerPid(map->window) != pid) continue;
            window = map->window;
            return seen;
        }
        return std::nullopt;
    }

    // Waits until the window is gone (its process killed and the server done with it).
    void waitForDestroy(xcb_window_t window, Clock::time_point deadline)
    {
        while (auto event = nextEvent(deadline)) {
            if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
                reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window == window)
                return;
        }
    }

private:
    XcbReply<xcb_generic_event_t> nextEvent(Clock::time_point deadline)
    {
        for (;;) {
            if (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) return {e, &std::free};
            if (xcb_connection_has_error(connection_)) return {nullptr, &std::free};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return {nullptr, &std::free};
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
    }

    pid_t ownerPid(xcb_window_t window)
    {
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
        return pid_t(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
};

// The environment of a started program: ours, with a private settings folder and the X
// platform. Without a session bus libdbus would try to autolaunch one at every start (a fork
// and a search of PATH for dbus-launch), which no desktop session does; a bus address that
// leads nowhere makes that failure immediate, for both programs alike. Without a runtime folder
// Qt makes up one and says so.
std::vector<std::string> childEnvironment(const std::string& folder)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
    env.push_back("QT_QPA_PLATFORM=xcb");
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder + "/no-session-bus");
    if (!std::getenv("XDG_RUNTIME_DIR") && ::mkdir((folder + "/runtime").c_str(), 0700) == 0)
        env.push_back("XDG_RUNTIME_DIR=" + folder + "/runtime");
    return env;
}

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = "/tmp/quiltmark-bench-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder()
    {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Starts the program at `path` again and again, timing each start until its window is mapped.
void StartUp(benchmark::State& state, const char* path)
{
    if (!qm::bench::haveDisplay()) {
        state.SkipWithError("no X display: set DISPLAY (e.g. Xvfb :95 -screen 0 1920x1080x24) to measure start-up");
        return;
    }
    TopLevelWatcher watcher;
    if (!watcher.ok()) {
        state.SkipWithError("cannot watch the X display's top-level windows");
        return;
    }
    TempFolder folder;
    if (folder.path().empty()) {
        state.SkipWithError("cannot make a private folder for the settings");
        return;
    }
    std::vector<std::string> env = childEnvironment(folder.path());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};

    // What the programs print (no tray here, for one) stays out of the benchmark's report.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    struct FileActions {
        posix_spawn_file_actions_t& actions;
        ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    } quietOwner{quiet};

    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        pid_t pid = 0;
        if (::posix_spawn(&pid, path, &quiet, nullptr, argv, envp.data()) != 0) {
            state.SkipWithError(("cannot start " + program).c_str());
            return;
        }
        xcb_window_t window = XCB_WINDOW_NONE;
        const auto shown = watcher.waitForMap(pid, start + std::chrono::seconds(20), window);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!shown) {
            state.SkipWithError(("no window from " + program + " within 20 s").c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*shown - start).count());
        // The next start finds the display as this one did: without the killed program's window.
        watcher.waitForDestroy(window, Clock::now() + std::chrono::seconds(5));
    }
}

void AppStartUp(benchmark::State& state) { StartUp(state, QUILTMARK_PROGRAM); }
void QtMinimalStartUp(benchmark::State& state) { StartUp(state, STARTUP_MINIMAL_QT_PROGRAM); }

}  // namespace

// Each start takes a tenth of a second or so: a few repetitions of ten starts, reported by their
// median, keep a busy machine from skewing one case.
BENCHMARK(AppStartUp)
    ->Name("App/StartUp")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(QtMinimalStartUp)
    ->Name("App/StartUpQtMinimal")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
