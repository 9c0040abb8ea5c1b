#include "platform/InstanceChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qm {

namespace {

// Longest line a client may send; the longest command name is far shorter.
constexpr int MaxLine = 64;

QString fileNameSafe(QString text)
{
    for (QChar& c : text)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'.') c = u'_';
    return text;
}

QString systemError(const char* what, int error)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// The socket address of a path; nothing when the path is too long for one.
std::optional<sockaddr_un> socketAddress(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || std::size_t(bytes.size()) >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    return address;
}

// A socket file descriptor that is closed when it goes out of scope.
class SocketFd {
public:
    explicit SocketFd(int fd) : fd_(fd) {}
    ~SocketFd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A connected client socket, or -1 when nobody listens at path.
int connectTo(const QString& path)
{
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address) return -1;
    SocketFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return -1;
    int result;
    do {
        result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? fd.release() : -1;
}

// Waits at most until deadline for fd to be ready for events.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left < 0) return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

}  // namespace

QString instanceSocketName()
{
    // Wayland sessions may give an absolute socket path: its last part names the display.
    QString display = QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).fileName();
    if (display.isEmpty()) display = QStringLiteral("x11") + qEnvironmentVariable("DISPLAY");
    const QString base = QStringLiteral("quiltmark-") + fileNameSafe(display);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(base + QStringLiteral(".socket"));
    // Without a runtime folder the socket lies in the temporary folder; the user id keeps users
    // apart there, and the socket's permissions keep others out.
    return base + QStringLiteral("-") + QString::number(::getuid());
}

QString instanceSocketPath(const QString& name)
{
    return QDir::isAbsolutePath(name) ? name : QDir(QDir::tempPath()).filePath(name);
}

Delivery sendToInstance(const QString& name, RemoteCommand command, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    SocketFd fd(connectTo(instanceSocketPath(name)));
    if (fd.get() < 0) return Delivery::NoInstance;
    const std::string line = std::string(remoteCommandName(command)) + '\n';
    std::size_t sent = 0;
    while (sent < line.size()) {
        if (!waitFor(fd.get(), POLLOUT, deadline)) return Delivery::NoAnswer;
        const ssize_t n = ::send(fd.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EINTR && errno != EAGAIN) return Delivery::NoAnswer;
        if (n > 0) sent += std::size_t(n);
    }
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= MaxLine) {
        if (!waitFor(fd.get(), POLLIN, deadline)) return Delivery::NoAnswer;
        char buffer[MaxLine];
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Delivery::NoAnswer;
        }
        answer.append(buffer, n);
    }
    return answer.left(answer.indexOf('\n')).trimmed() == "ok" ? Delivery::Delivered : Delivery::NoAnswer;
}

// One sender's connection: collects its line, then is answered and closed.
class InstanceServer::Connection : public QObject {
public:
    Connection(int fd, InstanceServer& server) : QObject(&server), fd_(fd), notifier_(fd, QSocketNotifier::Read)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this, &server] {
            char buffer[MaxLine + 1];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
            if (n > 0) line_.append(buffer, n);
            // A closed, failed or overlong connection ends without a command.
            if (n <= 0 || line_.contains('\n') || line_.size() > MaxLine) server.finish(this, line_);
        });
    }
    ~Connection() override { ::close(fd_); }
    int fd() const { return fd_; }
    void stopReading() { notifier_.setEnabled(false); }

private:
    int fd_;
    QSocketNotifier notifier_;
    QByteArray line_;
};

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer() { close(); }

bool InstanceServer::listen(const QString& name)
{
    close();
    otherInstance_ = false;
    const QString path = instanceSocketPath(name);
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address) {
        error_ = QStringLiteral("the socket name is too long: ") + path;
        return false;
    }
    // Ask first: somebody answering there is the running program.
    if (const int other = connectTo(path); other >= 0) {
        ::close(other);
        otherInstance_ = true;
        return false;
    }
    SocketFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        error_ = systemError("socket", errno);
        return false;
    }
    const auto bindTo = [&] { return ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address); };
    if (bindTo() != 0) {
        // Nobody answered: a socket left by a program that ended without removing it.
        struct stat left {};
        if (errno != EADDRINUSE || ::lstat(address->sun_path, &left) != 0 || !S_ISSOCK(left.st_mode) ||
            ::unlink(address->sun_path) != 0 || bindTo() != 0) {
            error_ = systemError("bind", errno);
            return false;
        }
    }
    // Only the owner may connect; nobody can before listen.
    if (::chmod(address->sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd.get(), 16) != 0) {
        error_ = systemError("listen", errno);
        ::unlink(address->sun_path);
        return false;
    }
    fd_ = fd.release();
    path_ = path;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { acceptWaiting(); });
    return true;
}

void InstanceServer::acceptWaiting()
{
    for (;;) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR) continue;
            return;  // none left waiting (EAGAIN), or one that gave up already
        }
        new Connection(client, *this);
    }
}

void InstanceServer::finish(Connection* connection, const QByteArray& line)
{
    const int end = line.indexOf('\n');
    const std::optional<RemoteCommand> command =
        end < 0 ? std::nullopt : remoteCommandFromName(line.left(end).trimmed().toStdString());
    if (end >= 0) {
        const char* answer = command ? "ok\n" : "unknown command\n";
        // A few bytes into an empty socket buffer: this does not block.
        (void)!::send(connection->fd(), answer, std::strlen(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    connection->stopReading();
    connection->deleteLater();
    // The sender has its answer before the command runs (a capture waits and may take a while).
    if (command)
        QMetaObject::invokeMethod(this, [this, c = *command] { emit commandReceived(c); }, Qt::QueuedConnection);
}

void InstanceServer::close()
{
    if (fd_ < 0) return;
    notifier_.reset();
    ::close(fd_);
    fd_ = -1;
    ::unlink(QFile::encodeName(path_).constData());
    path_.clear();
}

}  // namespace qm
