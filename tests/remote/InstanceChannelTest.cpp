/*
 * Checks the local socket that carries remote commands between two runs of the program: parsing
 * the switches, choosing the socket's folder, delivering, refusing and cleaning up. The server
 * lives on the test's own thread and makes progress while that thread processes events, so senders
 * work on a second thread beside the loop. Handlers therefore run on the test's thread and may
 * write its locals without a lock. What a sender thread writes is read after that thread was
 * joined. A handler returns nothing for a command it takes, or the reason for one it refuses.
 */
#include "platform/InstanceChannel.h"
#include "app/SecondStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>

#include "ChannelPrinters.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

using namespace qm;


namespace {

// Sends from a thread of its own, as a second process would, while this thread's event loop
// serves the socket.
void runBesideEventLoop(const std::function<void()>& work)
{
    // The work must end by a time limit of its own. The loop below serves events for 10 seconds at
    // most, and the wait() after it has no limit and serves none, so work still needing the server
    // then gets no answer from it. The sends here use 3000 ms, well inside that.
    QThread* sender = QThread::create(work);
    sender->start();
    QElapsedTimer clock;
    clock.start();
    while (!sender->isFinished() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sender->wait();
    delete sender;
}

SendResult sendWithReason(const QString& name, RemoteCommand command)
{
    // Starts as NoAnswer and is overwritten by the sender's thread. Reading it after
    // runBesideEventLoop needs no lock, because that call has joined the thread.
    SendResult result{Delivery::NoAnswer, {}};
    runBesideEventLoop([&] { result = sendToInstance(name, command, 3000); });
    return result;
}

Delivery sendFromOtherThread(const QString& name, RemoteCommand command)
{
    return sendWithReason(name, command).delivery;
}

// A connection made by hand that sends nothing.
int connectIdle(const QString& path)
{
    // Returns a descriptor the caller must close, or -1 if the connection failed. The connect
    // succeeds once the kernel has queued it at the listening socket, so it needs no running event
    // loop.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    // No terminator is copied: the zeroed address supplies it, so the path has to be shorter than
    // sun_path.
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end closed fd, without reading what it sent.
bool closedByPeer(int fd)
{
    // A zero timeout makes this a mere look. No event at all means the connection is open and
    // quiet, hence false.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    // A closed connection reads as 0 bytes. Unread data gives 1 and an error gives -1, and both
    // count as not closed. Peeking leaves the data in place, so the check can be repeated.
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// The condition is tested before the clock, so one that already holds gives true without
// processing an event. It is called once per round and may gather figures as it goes. False means
// the limit passed first.
bool processEventsUntil(const std::function<bool()>& done, int limitMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void processEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class InstanceChannelTest : public ::testing::Test {
protected:
    // Must stay above name, whose initializer asks it for a path. Each test has a fixture of its
    // own, so no socket is shared between tests, and the folder goes with the fixture.
    QTemporaryDir dir;
    QString name = dir.filePath(QStringLiteral("quiltmark-test.socket"));
};

}  // namespace

TEST(RemoteCommandNames, SwitchesOnTheCommandLine)
{
    struct Case {
        std::vector<std::string> parameters;
        std::optional<RemoteCommand> expected;
    };
    // Matching is exact: two dashes, lower case, nothing after the word. In the fifth case -h is
    // skipped as no command, --exit is taken, and --show after it no longer matters.
    const std::vector<Case> cases{
        {{"--capture"}, RemoteCommand::Capture},
        {{"--show"}, RemoteCommand::Show},
        {{"--hide"}, RemoteCommand::Hide},
        {{"--stitch"}, RemoteCommand::Stitch},
        {{"-h", "--exit", "--show"}, RemoteCommand::Exit},  // the first one counts
        {{"capture"}, std::nullopt},
        {{"-capture"}, std::nullopt},
        {{"/capture"}, std::nullopt},
        {{"--Capture"}, std::nullopt},
        {{"--capturex"}, std::nullopt},
        {{"--"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findRemoteCommand(c.parameters), c.expected) << (c.parameters.empty() ? "" : c.parameters[0]);
        if (c.expected) {
            // The way back: the name made from a command must lead to the same command again, or a
            // sender and a server using these two functions would disagree.
            EXPECT_EQ(remoteCommandFromName(remoteCommandName(*c.expected)), c.expected);
        }
    }
}

// The environment of one case: a runtime folder (or none) and a temporary folder of the test's.
class InstanceSocketPlaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so the temporary folder is redirected
        // before a case asks for a place. The display :5 gives the file name part x11_5 expected
        // below. XDG_RUNTIME_DIR is left to the single tests.
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        qputenv("DISPLAY", ":5");
        qunsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override
    {
        qunsetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
    }
    // Only composes the path and creates nothing, so a test can check whether the code under test
    // made the folder. The effective user id is part of the name.
    QString privateFolder() const { return tmp.filePath(QStringLiteral("quiltmark-") + QString::number(::geteuid())); }

    QTemporaryDir runtime, tmp;
};

TEST_F(InstanceSocketPlaceTest, OnePerDesktopInAPrivateRuntimeFolder)
{
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // WAYLAND_DISPLAY may be a full path. Only its last part goes into the file name, here
    // wayland-1. It also wins over DISPLAY, which is still :5 at this point.
    qputenv("WAYLAND_DISPLAY", "/run/user/7/wayland-1");
    EXPECT_EQ(instanceSocketPlace().path, runtime.filePath(QStringLiteral("quiltmark-wayland-1.socket")));
    qunsetenv("WAYLAND_DISPLAY");
    const SocketPlace x11 = instanceSocketPlace();
    EXPECT_EQ(x11.path, runtime.filePath(QStringLiteral("quiltmark-x11_5.socket")));
    EXPECT_TRUE(x11.notice.isEmpty() && x11.problem.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(privateFolder())) << "nothing is made where the runtime folder serves";
}

TEST_F(InstanceSocketPlaceTest, ARuntimeFolderNotPrivateIsPassedOverForAFolderOfOurOwn)
{
    const QString shared = runtime.filePath(QStringLiteral("shared"));
    const QString link = runtime.filePath(QStringLiteral("link"));
    ASSERT_EQ(::mkdir(shared.toLocal8Bit().constData(), 0700), 0);
    // A separate chmod, since the umask cuts the mode given to mkdir. The sticky bit in 1777 does
    // not make the folder acceptable.
    ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), 01777), 0);
    // The link leads to a folder that is itself accepted in the test above, so being a link is the
    // sole ground for passing it over.
    ASSERT_EQ(::symlink(runtime.path().toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    struct Case {
        QString runtime;
        QString notice;
    };
    const std::vector<Case> cases{
        {QString(), QString()},
        {shared, shared + QStringLiteral(" may be opened by other users (mode 1777)")},
        {link, link + QStringLiteral(" is a symbolic link, not a folder of your own")},
        {runtime.filePath(QStringLiteral("missing")),
         runtime.filePath(QStringLiteral("missing")) + QStringLiteral(": No such file or directory")},
    };
    for (const Case& c : cases) {
        // An empty case stands for an unset variable. That falls back to the private folder
        // without a notice, as no folder was rejected.
        if (c.runtime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
        else qputenv("XDG_RUNTIME_DIR", c.runtime.toLocal8Bit());
        const SocketPlace place = instanceSocketPlace();
        EXPECT_EQ(place.path, QDir(privateFolder()).filePath(QStringLiteral("quiltmark-x11_5.socket")))
            << c.runtime.toStdString();
        EXPECT_EQ(place.notice,
                  c.notice.isEmpty() ? QString() : QStringLiteral("$XDG_RUNTIME_DIR is not used: ") + c.notice);
        struct stat made {};
        // lstat does not follow links, so a link put in the folder's place would fail the check
        // below. The first round finds the folder newly made, and the later ones find it again and
        // must accept it.
        ASSERT_EQ(::lstat(privateFolder().toLocal8Bit().constData(), &made), 0);
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(made.st_mode & 0777, 0700u);
    }
}

TEST_F(InstanceSocketPlaceTest, APrivateFolderSomebodyElsePreparedIsRefusedByName)
{
    const QByteArray folder = privateFolder().toLocal8Bit();
    const QByteArray elsewhere = runtime.path().toLocal8Bit();
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString problem;
    };
    // Each case occupies the private folder's path before the program gets there. The result must
    // be an empty path with a problem text, with no attempt to repair or replace what was found.
    const std::vector<Case> cases{
        {"open to all", [&] { ::mkdir(folder.constData(), 0700), ::chmod(folder.constData(), 0777); },
         privateFolder() + QStringLiteral(" may be opened by other users (mode 0777)")},
        {"a symbolic link", [&] { (void)!::symlink(elsewhere.constData(), folder.constData()); },
         privateFolder() + QStringLiteral(" is a symbolic link, not a folder of your own")},
        {"a file", [&] { ::close(::open(folder.constData(), O_CREAT | O_WRONLY, 0600)); },
         privateFolder() + QStringLiteral(" is not a folder")},
    };
    for (const Case& c : cases) {
        c.prepare();
        const SocketPlace place = instanceSocketPlace();
        EXPECT_TRUE(place.path.isEmpty()) << c.what;
        // Only the beginning is compared, so the problem may go on after the part given here.
        EXPECT_TRUE(place.problem.startsWith(c.problem)) << c.what << ": " << place.problem.toStdString();
        std::ostringstream err;
        // This form takes no path and looks up the place itself, so it meets the same refusal. It
        // returns 1 and prints the whole problem text.
        EXPECT_EQ(sendRemoteCommand(RemoteCommand::Capture, err), 1) << c.what;
        EXPECT_EQ(err.str(), "quiltmark: --capture: not sent, there is no safe place for the channel: " +
                                 place.problem.toStdString() + "\n");
        QDir(privateFolder()).removeRecursively() || QFile::remove(privateFolder());
        ::rmdir(folder.constData());
    }
}

TEST_F(InstanceSocketPlaceTest, PathsTooLongForASocketGetShorterOnes)
{
    // A display name far longer than a socket's path may be: a short name of its own.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("WAYLAND_DISPLAY", QByteArray(150, 'w'));
    const SocketPlace hashed = instanceSocketPlace();
    EXPECT_EQ(QFileInfo(hashed.path).path(), runtime.path());
    // On Linux sun_path holds 108 bytes with the terminator, so 107 is the longest path that fits.
    // The display name of 150 characters alone would exceed it.
    EXPECT_LT(hashed.path.size(), 108);
    qputenv("WAYLAND_DISPLAY", QByteArray(150, 'v'));
    EXPECT_NE(instanceSocketPlace().path, hashed.path) << "each display its own";

    // A runtime folder whose own name is too long: the private folder.
    qunsetenv("WAYLAND_DISPLAY");
    // Each round adds 18 characters, so the loop stops at a length between 120 and 137, too long
    // for a socket before any file name is added.
    QString deep = runtime.path();
    while (deep.size() < 120) deep += QStringLiteral("/deeper-and-deeper");
    ASSERT_TRUE(QDir().mkpath(deep));
    qputenv("XDG_RUNTIME_DIR", deep.toLocal8Bit());
    const SocketPlace place = instanceSocketPlace();
    EXPECT_EQ(place.path, QDir(privateFolder()).filePath(QStringLiteral("quiltmark-x11_5.socket")));

    // And it is a place to listen and send at, not taken for nobody running.
    InstanceServer server;
    ASSERT_TRUE(server.listen(place.path)) << server.errorString().toStdString();
    server.setHandler([](RemoteCommand) { return std::optional<std::string>(); });
    int status = -1;
    std::ostringstream err;
    // The sender is given no path: it works out the place from the same environment and has to
    // arrive where the server listens. The status starts at -1, so a send that never ran cannot
    // pass for 0.
    runBesideEventLoop([&] { status = sendRemoteCommand(RemoteCommand::Show, err); });
    EXPECT_EQ(status, 0) << err.str();
}

TEST_F(InstanceChannelTest, EveryCommandArrivesAfterTheSenderHadItsAnswer)
{
    InstanceServer server;
    ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();
    std::vector<RemoteCommand> received;
    server.setHandler([&](RemoteCommand c) {
        received.push_back(c);
        return std::optional<std::string>();
    });
    const std::vector<RemoteCommand> all{RemoteCommand::Capture, RemoteCommand::Show, RemoteCommand::Hide,
                                         RemoteCommand::Stitch, RemoteCommand::Exit};
    for (RemoteCommand c : all) EXPECT_EQ(sendFromOtherThread(name, c), Delivery::Delivered);
    // No events are processed between the last send and this check, so each handler call has to
    // have happened by the time its sender finished. The sends run one after another, which fixes
    // the order.
    EXPECT_EQ(received, all);
}

TEST_F(InstanceChannelTest, ACommandNotTakenEndsTheSenderWithItsReason)
{
    InstanceServer server;
    ASSERT_TRUE(server.listen(name));
    // The returned text travels back to the sender as the reason, and nullopt means the command
    // was taken.
    server.setHandler([](RemoteCommand c) -> std::optional<std::string> {
        if (c == RemoteCommand::Capture) return "Quiltmark is busy: 16 captures already waiting";
        return std::nullopt;
    });
    const SendResult refused = sendWithReason(name, RemoteCommand::Capture);
    EXPECT_EQ(refused.delivery, Delivery::Refused);
    EXPECT_EQ(refused.reason, QStringLiteral("Quiltmark is busy: 16 captures already waiting"));

    struct Case {
        RemoteCommand command;
        int status;
        std::string err;
    };
    const std::vector<Case> cases{
        {RemoteCommand::Capture, 1, "quiltmark: --capture: Quiltmark is busy: 16 captures already waiting\n"},
        {RemoteCommand::Show, 0, ""},
    };
    for (const Case& c : cases) {
        int status = -1;
        std::ostringstream err;
        // The same refusal through the command line's function: Capture gives status 1 and one
        // line with the switch and the reason, while Show gives 0 and prints nothing.
        runBesideEventLoop([&] { status = sendRemoteCommand(c.command, name, err); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(err.str(), c.err);
    }
}

TEST_F(InstanceChannelTest, IdleConnectionsAreClosedAndFewAreOpenAtOnce)
{
    InstanceServer server;
    ASSERT_TRUE(server.listen(name));
    int received = 0;
    server.setHandler([&](RemoteCommand) {
        ++received;
        return std::optional<std::string>();
    });
    std::vector<int> idle;
    // Fewer than the listening queue holds: nobody accepts while they connect.
    for (int i = 0; i < 12; ++i) idle.push_back(connectIdle(name));
    ASSERT_EQ(std::count(idle.begin(), idle.end(), -1), 0);
    std::size_t mostOpen = 0;
    // Called after every round of events, so it also samples how many connections the server holds
    // and keeps the peak for the check against MaxOpen.
    const auto allClosed = [&] {
        mostOpen = std::max(mostOpen, server.openConnections());
        return std::all_of(idle.begin(), idle.end(), closedByPeer);
    };
    // The oldest give way to newer ones at once; the rest go when their time is up.
    EXPECT_EQ(sendFromOtherThread(name, RemoteCommand::Show), Delivery::Delivered);
    // Twelve silent connections and one real sender yield one command: neither being pushed out
    // nor timing out may reach the handler.
    EXPECT_EQ(received, 1);
    EXPECT_TRUE(processEventsUntil(allClosed, 4 * InstanceServer::IdleLimitMs));
    EXPECT_LE(mostOpen, InstanceServer::MaxOpen);
    EXPECT_EQ(server.openConnections(), 0u);
    EXPECT_EQ(received, 1);
    // The server closing its end does not release these descriptors, which still belong to the
    // test.
    for (int fd : idle) ::close(fd);
}

// A command whose handler runs events for a while (a capture's Delay) is still answered, though
// newer connections arrive meanwhile and push the open ones out.
TEST_F(InstanceChannelTest, AHandlerThatRunsEventsStillAnswers)
{
    InstanceServer server;
    ASSERT_TRUE(server.listen(name));
    std::vector<int> newer;
    // The handler runs inside the event loop that serves the sender and starts a nested one, so
    // the server accepts and drops connections while this command is still unanswered.
    server.setHandler([&](RemoteCommand) {
        QThread* connecting = QThread::create([&] {
            for (std::size_t i = 0; i <= InstanceServer::MaxOpen; ++i) newer.push_back(connectIdle(name));
        });
        connecting->start();
        // Waits for both the thread's end and a full server. The thread opens MaxOpen + 1
        // connections besides the sender's own, so some must have been closed before the handler
        // returns.
        EXPECT_TRUE(processEventsUntil(
            [&] { return connecting->isFinished() && server.openConnections() == InstanceServer::MaxOpen; }));
        connecting->wait();
        delete connecting;
        return std::optional<std::string>();
    });
    EXPECT_EQ(sendFromOtherThread(name, RemoteCommand::Capture), Delivery::Delivered);
    EXPECT_EQ(newer.size(), InstanceServer::MaxOpen + 1);
    for (int fd : newer) ::close(fd);
}

TEST_F(InstanceChannelTest, ASocketOrFolderNotOursAloneIsNotUsed)
{
    InstanceServer server;
    ASSERT_TRUE(server.listen(name));
    int received = 0;
    server.setHandler([&](RemoteCommand) {
        ++received;
        return std::optional<std::string>();
    });
    // A symbolic link to the real socket, and a folder others may open with the socket in it.
    QTemporaryDir other;
    const QString link = dir.filePath(QStringLiteral("link.socket"));
    ASSERT_TRUE(QFile::link(name, link));
    ASSERT_EQ(::chmod(other.path().toLocal8Bit().constData(), 0777), 0);
    const QString open = other.filePath(QStringLiteral("open.socket"));
    // This entry is a link as well, yet the reason expected for it names the folder: the folder is
    // judged before the file in it.
    ASSERT_TRUE(QFile::link(name, open));
    struct Case {
        QString path;
        QString reason;
    };
    const std::vector<Case> cases{
        {link, link + QStringLiteral(" is not a socket")},
        {open, other.path() + QStringLiteral(" may be opened by other users (mode 0777)")},
    };
    for (const Case& c : cases) {
        const SendResult r = sendWithReason(c.path, RemoteCommand::Capture);
        EXPECT_EQ(r.delivery, Delivery::Untrusted) << c.path.toStdString();
        EXPECT_EQ(r.reason, c.reason);
    }
    // The refusal has to come before anything is sent, even though both links lead to a server
    // that is running and would take the command.
    EXPECT_EQ(received, 0);
    // And a listener does not start in such a folder either.
    InstanceServer elsewhere;
    EXPECT_FALSE(elsewhere.listen(other.filePath(QStringLiteral("quiltmark.socket"))));
    // Tells a refused folder from a place already taken: listen() returns false for both, and only
    // the latter sets otherInstance().
    EXPECT_FALSE(elsewhere.otherInstance());
    EXPECT_EQ(elsewhere.errorString(), cases[1].reason);
}

TEST_F(InstanceChannelTest, OnlyTheOwnerMayConnect)
{
    InstanceServer server;
    ASSERT_TRUE(server.listen(name));
    const QFileInfo socket(server.fullServerName());
    ASSERT_TRUE(socket.exists());
    // Every permission bit of group and others. On Linux, connecting to a socket file needs write
    // permission on it.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(socket.permissions() & others, 0);
    EXPECT_EQ(socket.ownerId(), ::getuid());
}

TEST_F(InstanceChannelTest, NobodyListeningAndUnknownWords)
{
    // Asked before any server exists, so there is no socket file at all.
    EXPECT_EQ(sendToInstance(name, RemoteCommand::Capture, 1000).delivery, Delivery::NoInstance);

    InstanceServer server;
    ASSERT_TRUE(server.listen(name));
    int received = 0;
    server.setHandler([&](RemoteCommand) {
        ++received;
        return std::optional<std::string>();
    });
    QByteArray answer;
    // Speaks to the socket directly, because sendToInstance takes a RemoteCommand and cannot send
    // an unknown word. If the connection fails, answer stays empty and the comparison below fails.
    QThread* sender = QThread::create([&] {
        QLocalSocket s;
        s.connectToServer(name);
        if (!s.waitForConnected(3000)) return;
        s.write("format-disk\n");
        s.waitForBytesWritten(3000);
        // The answer may come in pieces, so reading goes on until a whole line is there, or until
        // a wait fails through timeout or disconnection.
        while (!s.canReadLine() && s.waitForReadyRead(3000)) {
        }
        answer = s.readLine();
    });
    sender->start();
    while (!sender->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sender->wait();
    delete sender;
    // Gives a handler call that comes late the chance to be counted before received is checked.
    processEventsFor(50);
    EXPECT_EQ(answer, "error unknown command\n");
    EXPECT_EQ(received, 0);
}

TEST_F(InstanceChannelTest, ASecondListenerFindsTheFirstAndALeftoverSocketIsReplaced)
{
    {
        // The inner block ends both servers before the leftover is staged. The bind further down
        // needs the path free and would fail if the first server's socket file were still there.
        InstanceServer first;
        ASSERT_TRUE(first.listen(name));
        first.setHandler([](RemoteCommand) { return std::optional<std::string>(); });
        InstanceServer second;
        EXPECT_FALSE(second.listen(name));
        EXPECT_TRUE(second.otherInstance());
        EXPECT_EQ(sendFromOtherThread(name, RemoteCommand::Show), Delivery::Delivered);  // the first still serves
    }
    // A program that was killed leaves its socket file behind, with nobody listening.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = name.toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // bind alone creates the file. As listen is never called and closing the descriptor does not
    // remove the file, what remains is a socket nobody answers.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(name));
    InstanceServer next;
    EXPECT_TRUE(next.listen(name)) << next.errorString().toStdString();
    EXPECT_FALSE(next.otherInstance());
    next.setHandler([](RemoteCommand) { return std::optional<std::string>(); });
    // Starting is not enough: the replaced socket must also be the one a sender reaches.
    EXPECT_EQ(sendFromOtherThread(name, RemoteCommand::Hide), Delivery::Delivered);
}
