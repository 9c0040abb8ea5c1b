// The command channel against listeners in processes of their own: another user's, one that is
// stopped, one that is flooded with idle connections, one out of descriptors. The senders are
// this program's own sending code and the quiltmark program.
#include "app/SecondStart.h"
#include "platform/InstanceChannel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "ChannelPrinters.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <vector>

using namespace qm;


namespace {

constexpr const char* OtherUserName = "qm-channel-test";

// The user the other processes run as: made on the first call where this test may make one.
std::optional<passwd> otherUser(std::string& why)
{
    if (::geteuid() != 0) {
        why = "making and becoming another user needs root";
        return std::nullopt;
    }
    if (!::getpwnam(OtherUserName))
        QProcess::execute(QStringLiteral("useradd"),
                          {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                           QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(OtherUserName)});
    const passwd* user = ::getpwnam(OtherUserName);
    if (!user) {
        why = std::string("useradd could not make the user ") + OtherUserName;
        return std::nullopt;
    }
    return *user;
}

// The processor time a process has used so far, in seconds.
double processorSeconds(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 14; ++i) fields >> field;  // up to utime, the 14th
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / double(::sysconf(_SC_CLK_TCK));
}

// The listener program, run as the given user (this one when none) with at most `descriptors`
// open files.
class Listener {
public:
    Listener(const QString& path, const QStringList& options = {}, std::optional<passwd> user = {},
             rlim_t descriptors = 0)
    {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setChildProcessModifier([user, descriptors] {
            if (descriptors > 0) {
                rlimit limit{};
                ::getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = descriptors;
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0))
                ::_exit(111);
        });
        process_.start(QString::fromLocal8Bit(CHANNEL_LISTENER), QStringList{path} + options);
        ready_ = readLine() == "listening";
    }
    ~Listener()
    {
        ::kill(pid_t(process_.processId()), SIGCONT);
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool ready() const { return ready_; }
    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }
    void write(const char* text) { process_.write(text), process_.waitForBytesWritten(1000); }
    // The next line it printed; empty when none comes within the limit.
    std::string readLine(int limitMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!process_.canReadLine() && clock.elapsed() < limitMs)
            if (!process_.waitForReadyRead(int(limitMs - clock.elapsed()))) break;
        return process_.readLine().trimmed().toStdString();
    }
    // All it printed so far.
    std::string printed()
    {
        process_.waitForReadyRead(100);
        return process_.readAll().toStdString();
    }

private:
    QProcess process_;
    bool ready_ = false;
};

// A connection made by hand, waiting at most a second to be accepted unless it is not to wait.
int connectRaw(const QString& path, bool blocking = true)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    const timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool closedByPeer(int fd)
{
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

std::string chown(const QString& path, const passwd& user)
{
    return ::chown(path.toLocal8Bit().constData(), user.pw_uid, user.pw_gid) == 0 ? "" : std::strerror(errno);
}

// A shared temporary folder like /tmp, and this user's channel as the program finds it there.
class SharedTmpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chmod(tmp.path().toLocal8Bit().constData(), 01777), 0);
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        qputenv("DISPLAY", ":5");
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override
    {
        qunsetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
    }
    QString inTmp(const QString& name) const { return tmp.filePath(name); }
    QString ourFolder() const { return inTmp(QStringLiteral("quiltmark-") + QString::number(::geteuid())); }

    QTemporaryDir tmp;
};

}  // namespace

// Another user who listens first where this user's program could look: on the old predictable
// path, in a shared runtime folder, in the private folder's place (made by them or as a link):
// none of this user's commands reach them, and the sender says why it did not deliver.
TEST_F(SharedTmpTest, AnotherUserListeningFirstGetsNoCommand)
{
    std::string why;
    const std::optional<passwd> other = otherUser(why);
    if (!other) GTEST_SKIP() << why;
    const QString theirs = inTmp(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkpath(theirs));
    ASSERT_EQ(chown(theirs, *other), "");
    struct Case {
        const char* what;
        QString listenAt;            // where the other user listens
        std::function<void()> then;  // what else they prepared
        QString runtime;             // this user's XDG_RUNTIME_DIR
        std::string err;             // what the sender says
    };
    const QString socketName = QStringLiteral("quiltmark-x11_5.socket");
    const std::string uid = std::to_string(other->pw_uid);
    const std::vector<Case> cases{
        {"the old predictable path",
         inTmp(QStringLiteral("quiltmark-x11_5-") + QString::number(::geteuid())),
         {},
         {},
         "quiltmark: --capture: Quiltmark is not running\n"},
        {"a shared runtime folder",
         inTmp(socketName),
         {},
         tmp.path(),
         "quiltmark: $XDG_RUNTIME_DIR is not used: " + tmp.path().toStdString() +
             " may be opened by other users (mode 1777)\nquiltmark: --capture: Quiltmark is not running\n"},
        {"the private folder made first",
         QDir(ourFolder()).filePath(socketName),
         [&] { (void)chown(ourFolder(), *other); },
         {},
         "quiltmark: --capture: not sent, there is no safe place for the channel: " + ourFolder().toStdString() +
             " belongs to user " + uid + ", not to you"},
        {"the private folder as a link",
         QDir(theirs).filePath(socketName),
         [&] { (void)!::symlink(theirs.toLocal8Bit().constData(), ourFolder().toLocal8Bit().constData()); },
         {},
         "quiltmark: --capture: not sent, there is no safe place for the channel: " + ourFolder().toStdString() +
             " is a symbolic link, not a folder of your own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.listenAt.startsWith(ourFolder())) {
            ASSERT_TRUE(QDir().mkpath(ourFolder()));
            ASSERT_EQ(::chmod(ourFolder().toLocal8Bit().constData(), 0777), 0);
        }
        if (c.then) c.then();
        Listener attacker(c.listenAt, {QStringLiteral("--plain")}, other);
        ASSERT_TRUE(attacker.ready()) << attacker.printed();
        if (c.runtime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
        else qputenv("XDG_RUNTIME_DIR", c.runtime.toLocal8Bit());
        std::ostringstream err;
        EXPECT_EQ(sendRemoteCommand(RemoteCommand::Capture, err), 1);
        EXPECT_EQ(err.str().substr(0, c.err.size()), c.err);
        EXPECT_EQ(attacker.printed(), "") << "nothing reached the other user";
        QFile::remove(ourFolder());
        QDir(ourFolder()).removeRecursively();
        QFile::remove(c.listenAt);
    }
}

// Each end checks who is at the other: the listener refuses a client of another user (root may
// connect anywhere), and a client refuses a listener of another user even where the socket and
// its folder are its own.
TEST(ChannelPeers, CredentialsAreCheckedAtBothEnds)
{
    std::string why;
    const std::optional<passwd> other = otherUser(why);
    if (!other) GTEST_SKIP() << why;
    QTemporaryDir top;
    ASSERT_EQ(::chmod(top.path().toLocal8Bit().constData(), 0755), 0);
    const QString folder = top.filePath(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0700), 0);
    ASSERT_EQ(chown(folder, *other), "");
    const QString path = QDir(folder).filePath(QStringLiteral("quiltmark.socket"));
    Listener listener(path, {}, other);
    ASSERT_TRUE(listener.ready()) << listener.printed();

    const int fd = connectRaw(path);
    ASSERT_GE(fd, 0);
    // The listener may refuse and close before the line is sent, so the send may fail; its
    // answer is there to read either way.
    (void)::send(fd, "capture\n", 8, MSG_NOSIGNAL);
    char answer[128] = {};
    EXPECT_GT(::recv(fd, answer, sizeof answer - 1, 0), 0);
    ::close(fd);
    EXPECT_STREQ(answer, "error only the user who started Quiltmark may send it commands\n");

    // The folder and the socket file made over to this user: the listener still is not.
    ASSERT_EQ(::chown(folder.toLocal8Bit().constData(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chown(path.toLocal8Bit().constData(), ::geteuid(), ::getegid()), 0);
    const SendResult result = sendToInstance(path, RemoteCommand::Capture, 3000);
    EXPECT_EQ(result.delivery, Delivery::Untrusted);
    EXPECT_EQ(result.reason.toStdString(),
              "the program listening at " + path.toStdString() + " runs as user " + std::to_string(other->pw_uid));
    EXPECT_EQ(listener.printed(), "") << "no command arrived";
}

// 1,500 connections that never send a line, against a listener allowed 1,024 descriptors: its
// commands are still answered, it does not spin while they wait, and it is still running.
TEST(ChannelFlood, IdleConnectionsNeitherExhaustNorSpin)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    constexpr int Idle = 1500;
    if (limit.rlim_max < Idle + 100) GTEST_SKIP() << "this test may not open " << Idle << " descriptors";
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, Idle + 100);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quiltmark.socket"));
    Listener listener(path, {}, {}, 1024);
    ASSERT_TRUE(listener.ready()) << listener.printed();
    std::vector<int> idle;
    for (int fd; idle.size() < std::size_t(Idle) && (fd = connectRaw(path)) >= 0;) idle.push_back(fd);
    EXPECT_EQ(idle.size(), std::size_t(Idle)) << "every connection was accepted";

    const double before = processorSeconds(listener.pid());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(sendToInstance(path, RemoteCommand::Capture).delivery, Delivery::Delivered);
    EXPECT_EQ(listener.readLine(), "capture");
    // Until every idle one is closed: the newest at their time limit.
    const auto allClosed = [&] { return std::all_of(idle.begin(), idle.end(), closedByPeer); };
    while (!allClosed() && clock.elapsed() < 10 * InstanceServer::IdleLimitMs) QThread::msleep(50);
    EXPECT_TRUE(allClosed());
    const double wall = double(clock.elapsed()) / 1000.0;
    EXPECT_LT(processorSeconds(listener.pid()) - before, wall / 4) << "over " << wall << " s";
    EXPECT_TRUE(listener.running());
    EXPECT_EQ(sendToInstance(path, RemoteCommand::Show).delivery, Delivery::Delivered);
    EXPECT_EQ(listener.readLine(), "show");
    for (int fd : idle) ::close(fd);
}

// Out of descriptors, the listener rests instead of trying again and again, and takes the waiting
// command once it has descriptors again.
TEST(ChannelFlood, OutOfDescriptorsTheListenerWaitsWithoutSpinning)
{
#ifdef __SANITIZE_ADDRESS__
    // Their run-time checks whether memory is readable through a pipe: with no descriptor left,
    // every check of a virtual call fails.
    GTEST_SKIP() << "the sanitizers need free descriptors of their own";
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quiltmark.socket"));
    Listener listener(path, {QStringLiteral("--fill-descriptors")}, {}, 256);
    ASSERT_TRUE(listener.ready()) << listener.printed();
    ASSERT_EQ(listener.readLine(), "full");
    auto sent = std::async(std::launch::async, [&] { return sendToInstance(path, RemoteCommand::Capture, 15000); });
    // A window long enough for a spin to show: the command waits all through it.
    const double before = processorSeconds(listener.pid());
    EXPECT_EQ(sent.wait_for(std::chrono::seconds(1)), std::future_status::timeout);
    EXPECT_LT(processorSeconds(listener.pid()) - before, 0.25);
    listener.write("free\n");
    EXPECT_EQ(listener.readLine(), "freed");
    EXPECT_EQ(sent.get().delivery, Delivery::Delivered);
    EXPECT_EQ(listener.readLine(), "capture");
}

// `quiltmark --capture` to a stopped Quiltmark ends within its time limit with the reason: when
// the connection is taken but never answered, and when the listener's queue is full so that the
// connection itself is never accepted.
TEST(ChannelStopped, CaptureEndsWithinItsLimitWithAnError)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("quiltmark-x11_5.socket"));
    Listener listener(path);
    ASSERT_TRUE(listener.ready()) << listener.printed();
    ASSERT_EQ(::kill(pid_t(listener.pid()), SIGSTOP), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":5"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const auto capture = [&] {
        QProcess quiltmark;
        quiltmark.setProcessEnvironment(environment);
        quiltmark.start(QString::fromLocal8Bit(QUILTMARK_PROGRAM), {QStringLiteral("--capture")});
        const bool ended = quiltmark.waitForFinished(30000);
        if (!ended) quiltmark.kill(), quiltmark.waitForFinished();
        EXPECT_TRUE(ended) << "still waiting after 30 s";
        EXPECT_EQ(quiltmark.exitCode(), 1);
        return quiltmark.readAllStandardError().toStdString();
    };
    EXPECT_EQ(capture(), "quiltmark: --capture: the running Quiltmark did not answer within 5 seconds\n");

    std::vector<int> queued;
    for (int fd; (fd = connectRaw(path, false)) >= 0 && queued.size() < 100;) queued.push_back(fd);
    ASSERT_LT(queued.size(), 100u) << "the listener's queue should be full";
    EXPECT_EQ(capture(), "quiltmark: --capture: the Quiltmark at " + path.toStdString() +
                             " did not accept the connection within 5 seconds (it may be stopped or hanging)\n");
    for (int fd : queued) ::close(fd);
}
