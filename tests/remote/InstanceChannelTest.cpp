/*
 * Tests the channel over which one process hands a command to a running instance: finding the
 * switch, naming the socket, and delivery from sendToInstance to InstanceServer. Server and sender
 * share this process, so the sender runs in a QThread while the main thread keeps processing
 * events; blocking the main thread instead would keep the server from answering. The fixture puts
 * the socket into a temporary folder, so an instance in real use is not reached.
 */
#include "platform/InstanceChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

using namespace qm;

namespace {

// Sends from a thread of its own, as a second process would, while this thread's event loop
// serves the socket.
Delivery sendFromOtherThread(const QString& name, RemoteCommand command)
{
    Delivery result = Delivery::NoAnswer;
    QThread* sender = QThread::create([&] { result = sendToInstance(name, command, 3000); });
    sender->start();
    QElapsedTimer clock;
    clock.start();
    while (!sender->isFinished() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The lambda writes to result by reference, so the thread must have ended before result is
    // read or goes out of scope.
    sender->wait();
    delete sender;
    return result;
}

void processEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class InstanceChannelTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Members are initialised in order of declaration, so dir has to stand above name.
    QString name = dir.filePath(QStringLiteral("quiltmark-test.socket"));
};

}  // namespace

TEST(RemoteCommandNames, SwitchesOnTheCommandLine)
{
    struct Case {
        std::vector<std::string> parameters;
        std::optional<RemoteCommand> expected;
    };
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
            EXPECT_EQ(remoteCommandFromName(remoteCommandName(*c.expected)), c.expected);
        }
    }
}

TEST(InstanceSocketName, OnePerDesktopInTheRuntimeFolder)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // Only the last part of this path enters the socket name. DISPLAY is set too but counts only
    // once WAYLAND_DISPLAY is gone, and its ':' becomes '_'.
    qputenv("WAYLAND_DISPLAY", "/run/user/7/wayland-1");
    qputenv("DISPLAY", ":5");
    EXPECT_EQ(instanceSocketName(), runtime.filePath(QStringLiteral("quiltmark-wayland-1.socket")));
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(instanceSocketName(), runtime.filePath(QStringLiteral("quiltmark-x11_5.socket")));
    qunsetenv("XDG_RUNTIME_DIR");
    // Without a runtime folder the name is no longer a full path, and the user id in it keeps two
    // users with the same display number apart.
    EXPECT_EQ(instanceSocketName(), QStringLiteral("quiltmark-x11_5-") + QString::number(::getuid()));
}

TEST_F(InstanceChannelTest, EveryCommandArrivesAfterTheSenderHadItsAnswer)
{
    InstanceServer server;
    ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();
    std::vector<RemoteCommand> received;
    QObject::connect(&server, &InstanceServer::commandReceived, [&](RemoteCommand c) { received.push_back(c); });
    const std::vector<RemoteCommand> all{RemoteCommand::Capture, RemoteCommand::Show, RemoteCommand::Hide,
                                         RemoteCommand::Stitch, RemoteCommand::Exit};
    for (RemoteCommand c : all) EXPECT_EQ(sendFromOtherThread(name, c), Delivery::Delivered);
    // A sender may have its answer before commandReceived is emitted, so events run a little
    // longer before the list is compared.
    processEventsFor(50);
    EXPECT_EQ(received, all);
}

TEST_F(InstanceChannelTest, OnlyTheOwnerMayConnect)
{
    InstanceServer server;
    ASSERT_TRUE(server.listen(name));
    const QFileInfo socket(server.fullServerName());
    ASSERT_TRUE(socket.exists());
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The mask leaves only the bits of group and others: mode 0700 gives 0, 0750 does not.
    EXPECT_EQ(socket.permissions() & others, 0);
    EXPECT_EQ(socket.ownerId(), ::getuid());
}

TEST_F(InstanceChannelTest, NobodyListeningAndUnknownWords)
{
    EXPECT_EQ(sendToInstance(name, RemoteCommand::Capture, 1000), Delivery::NoInstance);

    InstanceServer server;
    ASSERT_TRUE(server.listen(name));
    int received = 0;
    QObject::connect(&server, &InstanceServer::commandReceived, [&] { ++received; });
    QByteArray answer;
    QThread* sender = QThread::create([&] {
        // sendToInstance takes a RemoteCommand, so an unknown word has to be written to a plain
        // socket. An early return leaves answer empty and fails the comparison below.
        QLocalSocket s;
        s.connectToServer(name);
        if (!s.waitForConnected(3000)) return;
        s.write("format-disk\n");
        s.waitForBytesWritten(3000);
        while (!s.canReadLine() && s.waitForReadyRead(3000)) {
        }
        answer = s.readLine();
    });
    sender->start();
    while (!sender->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sender->wait();
    delete sender;
    processEventsFor(50);
    EXPECT_EQ(answer, "unknown command\n");
    EXPECT_EQ(received, 0);
}

TEST_F(InstanceChannelTest, ASecondListenerFindsTheFirstAndALeftoverSocketIsReplaced)
{
    {
        // Both servers end with this block, which has to free the path: the bind below fails if a
        // file is still there.
        InstanceServer first;
        ASSERT_TRUE(first.listen(name));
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
    // bind creates the socket file, and closing the descriptor does not remove it. As listen was
    // not called on it, a connection is refused, which is how a leftover differs from a live
    // instance.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(name));
    InstanceServer next;
    EXPECT_TRUE(next.listen(name)) << next.errorString().toStdString();
    EXPECT_FALSE(next.otherInstance());
    EXPECT_EQ(sendFromOtherThread(name, RemoteCommand::Hide), Delivery::Delivered);
}
