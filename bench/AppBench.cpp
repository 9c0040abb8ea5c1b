// Start-up of the program beside two small Qt Widgets programs: from starting the process to its
// top-level window being mapped on the X display. All are watched the same way, from outside:
// this process listens on the root window for new top-level windows and takes the first one
// whose _NET_WM_PID names the started process. The process is then killed. Needs an X display;
// Xvfb gives steady figures.
//
// An X server resets itself when its last client leaves (unless started with -noreset), and a
// connection made while it resets is dropped before its set-up reply. So the watcher's
// connection is made once and kept for the whole benchmark process: the server always has a
// client between two starts, and no start waits on a reset.
#include "BenchApp.h"
#include "InTurn.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// An X connection that sees every top-level window created, mapped and destroyed.
class TopLevelWatcher {
public:
    TopLevelWatcher()
    {
        connection_ = connectPatiently();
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
    // A server that lost its last client just before (a program that ran before this one) is
    // resetting and drops new connections for a moment: try again for up to two seconds.
    static xcb_connection_t* connectPatiently()
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
        for (;;) {
            xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
            if (!xcb_connection_has_error(connection) || Clock::now() >= deadline) return connection;
            xcb_disconnect(connection);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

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
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The watcher all start-up cases share, kept until the process ends; made again should the
// display have refused or dropped it.
TopLevelWatcher* sharedWatcher()
{
    static std::unique_ptr<TopLevelWatcher> watcher;
    if (!watcher || !watcher->ok()) {
        watcher.reset();
        watcher = std::make_unique<TopLevelWatcher>();
    }
    return watcher->ok() ? watcher.get() : nullptr;
}

struct StartTimes {
    double wall;       // seconds on the clock
    double processor;  // seconds of the program's processor time, all its threads
};

// The processor time a running process has used so far.
double processorSeconds(pid_t pid)
{
    clockid_t clock{};
    timespec t{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Starts one program, with output silenced and the given environment, and times how long its
// first top-level window takes to be mapped.
class ProgramStarter {
public:
    ProgramStarter(const char* path, std::vector<std::string> env) : program_(path), env_(std::move(env))
    {
        for (std::string& e : env_) envp_.push_back(e.data());
        envp_.push_back(nullptr);
        // What the programs print (no tray here, for one) stays out of the benchmark's report.
        posix_spawn_file_actions_init(&quiet_);
        posix_spawn_file_actions_addopen(&quiet_, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet_, 2, "/dev/null", O_WRONLY, 0);
    }
    ~ProgramStarter() { posix_spawn_file_actions_destroy(&quiet_); }
    ProgramStarter(const ProgramStarter&) = delete;
    ProgramStarter& operator=(const ProgramStarter&) = delete;

    // Seconds from the start to the mapped window, on the clock and in the program's processor
    // time up to then; nothing, with the reason in error(), when the program did not start or
    // showed no window in time. The program is killed and its window gone from the display
    // before this returns.
    std::optional<StartTimes> timeOneStart(TopLevelWatcher& watcher)
    {
        char* argv[] = {program_.data(), nullptr};
        const Clock::time_point start = Clock::now();
        pid_t pid = 0;
        if (::posix_spawn(&pid, program_.c_str(), &quiet_, nullptr, argv, envp_.data()) != 0) {
            error_ = "cannot start " + program_;
            return std::nullopt;
        }
        xcb_window_t window = XCB_WINDOW_NONE;
        const auto shown = watcher.waitForMap(pid, start + std::chrono::seconds(20), window);
        const double processor = processorSeconds(pid);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!shown) {
            error_ = watcher.ok() ? "no window from " + program_ + " within 20 s"
                                  : std::string("lost the connection to the X display");
            return std::nullopt;
        }
        // The next start finds the display as this one did: without the killed program's window.
        watcher.waitForDestroy(window, Clock::now() + std::chrono::seconds(5));
        return StartTimes{std::chrono::duration<double>(*shown - start).count(), processor};
    }

    const std::string& error() const { return error_; }

private:
    std::string program_;
    std::vector<std::string> env_;
    std::vector<char*> envp_;
    posix_spawn_file_actions_t quiet_;
    std::string error_;
};

// Each start takes a tenth of a second or so, and the machine may be busy: the starts come in
// rounds, and the median of the rounds' mean times is the figure, so one slow round does not
// skew a case. Within a round the programs start in turn, one start of each after the other, so
// that a change in the machine's load falls on all of them alike.
constexpr int Rounds = 5;
constexpr int StartsPerRound = 10;

// The programs compared: the program itself and the two yardsticks.
const char* const Programs[] = {QUILTMARK_PROGRAM, STARTUP_QT_LABEL_PROGRAM, STARTUP_MINIMAL_QT_PROGRAM};
constexpr std::size_t ProgramCount = std::size(Programs);

struct StartUpSession {
    // Seconds, by program: processor time and time on the clock.
    std::vector<double> roundMeans[ProgramCount];
    std::vector<double> wallRoundMeans[ProgramCount];
    std::string error;  // why the session could not be completed
};

StartUpSession runStartUpSession()
{
    StartUpSession session;
    if (!qm::bench::haveDisplay()) {
        session.error = "no X display: set DISPLAY (e.g. Xvfb :95 -screen 0 1920x1080x24) to measure start-up";
        return session;
    }
    TopLevelWatcher* watcher = sharedWatcher();
    if (!watcher) {
        session.error = "cannot watch the X display's top-level windows";
        return session;
    }
    TempFolder folder;
    if (folder.path().empty()) {
        session.error = "cannot make a private folder for the settings";
        return session;
    }
    std::vector<std::unique_ptr<ProgramStarter>> starters;
    for (const char* program : Programs)
        starters.push_back(std::make_unique<ProgramStarter>(program, childEnvironment(folder.path())));

    for (int round = 0; round < Rounds; ++round) {
        double processor[ProgramCount] = {}, wall[ProgramCount] = {};
        for (int i = 0; i < StartsPerRound; ++i) {
            for (std::size_t k = 0; k < ProgramCount; ++k) {
                const std::size_t p = (k + std::size_t(i)) % ProgramCount;
                const std::optional<StartTimes> times = starters[p]->timeOneStart(*watcher);
                if (!times) {
                    session.error = starters[p]->error();
                    return session;
                }
                processor[p] += times->processor;
                wall[p] += times->wall;
            }
        }
        for (std::size_t p = 0; p < ProgramCount; ++p) {
            session.roundMeans[p].push_back(processor[p] / StartsPerRound);
            session.wallRoundMeans[p].push_back(wall[p] / StartsPerRound);
        }
    }
    return session;
}

// All start-up cases report from one session, run when the first of them is.
const StartUpSession& startUpSession()
{
    static const StartUpSession session = runStartUpSession();
    return session;
}

// One program's figures from the session: the median round on the clock as the time, the
// fastest and slowest rounds and the median round of its processor time up to the mapped window
// as counters; the program itself also gets its round-by-round ratios to the yardsticks, in
// both. On a quiet machine the clock is what a user waits for; on a busy one it mostly measures
// how long the programs waited for a processor, and the processor times hold still. A start
// that failed skips every case with the reason.
void StartUp(benchmark::State& state, std::size_t program)
{
    const StartUpSession& session = startUpSession();
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    qm::bench::reportRounds(state, session.wallRoundMeans[program]);
    state.counters["starts"] = Rounds * StartsPerRound;
    state.counters["processor_ms"] = qm::bench::median(session.roundMeans[program]) * 1000;
    if (program == 0) {
        qm::bench::reportRatio(state, "per_qt_label", session.wallRoundMeans[0], session.wallRoundMeans[1]);
        qm::bench::reportRatio(state, "per_qt_minimal", session.wallRoundMeans[0], session.wallRoundMeans[2]);
        qm::bench::reportRatio(state, "processor_per_qt_label", session.roundMeans[0], session.roundMeans[1]);
        qm::bench::reportRatio(state, "processor_per_qt_minimal", session.roundMeans[0], session.roundMeans[2]);
    }
}

void AppStartUp(benchmark::State& state) { StartUp(state, 0); }
void QtLabelStartUp(benchmark::State& state) { StartUp(state, 1); }
void QtMinimalStartUp(benchmark::State& state) { StartUp(state, 2); }

}  // namespace

// One iteration holds all the rounds: its time is already the median, and a failed start cannot
// leave repetitions of unequal length behind.
BENCHMARK(AppStartUp)->Name("App/StartUp")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(QtLabelStartUp)->Name("App/StartUpQtLabel")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(QtMinimalStartUp)->Name("App/StartUpQtMinimal")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
