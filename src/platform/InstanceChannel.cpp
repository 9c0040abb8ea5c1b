#include "platform/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

// Longest line a client may send; the longest command name is far shorter.
constexpr int MaxLine = 64;
// The answer's longest line: "error " and a sentence.
constexpr int MaxAnswer = 512;
// Connections taken at one notice of the listening socket; the notice comes again for the rest.
constexpr int AcceptsAtOnce = 64;
// How long accepting rests when the program has no descriptor left for another connection.
constexpr int RestWhenOutOfDescriptorsMs = 250;

QString fileNameSafe(QString text)
{
    for (QChar& c : text)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'.') c = u'_';
    return text;
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString systemError(const QString& what, int error) { return what + QStringLiteral(": ") + systemReason(error); }

QString seconds(int ms)
{
    return QString::number(double(ms) / 1000.0, 'g', 3) +
           (ms == 1000 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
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

bool fitsAnAddress(const QString& path) { return socketAddress(path).has_value(); }

// The user id of the process at the other end of a connected socket.
std::optional<uid_t> peerUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) return std::nullopt;
    return peer.uid;
}

// A socket file descriptor that is closed when it goes out of scope.
class SocketFd {
public:
    explicit SocketFd(int fd = -1) : fd_(fd) {}
    ~SocketFd() { reset(); }
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<std::int64_t>(left, 0, INT32_MAX));
}

// Connects to the user's own program at path: a socket file of the user's in a folder private
// to the user, with a process of the user's listening. Waits at most until deadline for the
// listener to accept; a listener that is stopped or hangs never does.
SendResult connectTrusted(const QString& path, Clock::time_point deadline, int timeoutMs, SocketFd& connected)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (const std::optional<QString> problem = privateFolderProblem(folder)) return {Delivery::Untrusted, *problem};
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address) return {Delivery::Untrusted, QStringLiteral("the socket path is too long for the system: ") + path};
    struct stat file {};
    if (::lstat(address->sun_path, &file) != 0) {
        if (errno == ENOENT) return {Delivery::NoInstance, {}};
        return {Delivery::Untrusted, systemError(path, errno)};
    }
    if (!S_ISSOCK(file.st_mode)) return {Delivery::Untrusted, path + QStringLiteral(" is not a socket")};
    if (file.st_uid != ::geteuid())
        return {Delivery::Untrusted, path + QStringLiteral(" belongs to user ") + QString::number(file.st_uid)};

    SocketFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return {Delivery::NoAnswer, systemError(QStringLiteral("socket"), errno)};
    // A blocking connect waits for room in the listener's queue for as long as the send time
    // limit allows: the time left is that limit.
    for (;;) {
        const int left = millisecondsLeft(deadline);
        const timeval limit{left / 1000, (left % 1000) * 1000};
        if (left == 0 || ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0 ||
            ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
            const int error = left == 0 ? EAGAIN : errno;
            if (error == EINTR) continue;
            if (error == ECONNREFUSED || error == ENOENT) return {Delivery::NoInstance, {}};
            if (error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT)
                return {Delivery::NoAnswer, QStringLiteral("the Quiltmark at ") + path +
                                                QStringLiteral(" did not accept the connection within ") +
                                                seconds(timeoutMs) + QStringLiteral(" (it may be stopped or hanging)")};
            return {Delivery::NoAnswer, systemError(QStringLiteral("connect to ") + path, error)};
        }
        break;
    }
    const std::optional<uid_t> peer = peerUser(fd.get());
    if (!peer)
        return {Delivery::Untrusted, systemError(QStringLiteral("credentials of the program at ") + path, errno)};
    if (*peer != ::geteuid())
        return {Delivery::Untrusted, QStringLiteral("the program listening at ") + path +
                                         QStringLiteral(" runs as user ") + QString::number(*peer)};
    connected.reset(fd.release());
    return {Delivery::Delivered, {}};
}

// Waits at most until deadline for fd to be ready for events.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// A name for the socket that fits where the display's name is too long: its hash.
QString shortSocketFile(const QString& display)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : display.toUtf8()) hash = (hash ^ std::uint8_t(c)) * 16777619u;
    return QStringLiteral("quiltmark-%1.socket").arg(hash, 8, 16, QLatin1Char('0'));
}

}  // namespace

std::optional<QString> privateFolderProblem(const QString& folder)
{
    struct stat s {};
    if (::lstat(QFile::encodeName(folder).constData(), &s) != 0) return systemError(folder, errno);
    if (S_ISLNK(s.st_mode)) return folder + QStringLiteral(" is a symbolic link, not a folder of your own");
    if (!S_ISDIR(s.st_mode)) return folder + QStringLiteral(" is not a folder");
    if (s.st_uid != ::geteuid())
        return folder + QStringLiteral(" belongs to user ") + QString::number(s.st_uid) +
               QStringLiteral(", not to you");
    if ((s.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return folder + QStringLiteral(" may be opened by other users (mode ") +
               QString::number(s.st_mode & 07777, 8).rightJustified(4, u'0') + u')';
    return std::nullopt;
}

SocketPlace instanceSocketPlace()
{
    // Wayland sessions may give an absolute socket path: its last part names the display.
    QString display = QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).fileName();
    if (display.isEmpty()) display = QStringLiteral("x11") + qEnvironmentVariable("DISPLAY");
    const QString file = QStringLiteral("quiltmark-") + fileNameSafe(display) + QStringLiteral(".socket");
    const QString shortFile = shortSocketFile(display);
    const auto inFolder = [&](const QString& folder) -> QString {
        for (const QString& name : {file, shortFile}) {
            QString path = QDir(folder).filePath(name);
            if (fitsAnAddress(path)) return path;
        }
        return {};
    };

    SocketPlace place;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (const std::optional<QString> problem = privateFolderProblem(runtime))
            place.notice = QStringLiteral("$XDG_RUNTIME_DIR is not used: ") + *problem;
        else if (place.path = inFolder(runtime); !place.path.isEmpty()) return place;
    }
    // A folder of the user's own in the temporary folder, and in /tmp where the temporary
    // folder's name is too long for a socket's. Its name is known to everybody: another user may
    // have made it first, and then it is refused, never used.
    for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        const QString folder = QDir(base).filePath(QStringLiteral("quiltmark-") + QString::number(::geteuid()));
        if (inFolder(folder).isEmpty()) continue;
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST) {
            place.problem = systemError(QStringLiteral("cannot make ") + folder, errno);
            return place;
        }
        if (const std::optional<QString> problem = privateFolderProblem(folder)) {
            place.problem =
                *problem + QStringLiteral(" (remove it, or set XDG_RUNTIME_DIR to a folder only you may open)");
            return place;
        }
        place.path = inFolder(folder);
        return place;
    }
    place.problem =
        QStringLiteral("no folder of yours has a name short enough for a socket (") + QDir::tempPath() + u')';
    return place;
}

SendResult sendToInstance(const QString& path, RemoteCommand command, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    SocketFd fd;
    if (SendResult connected = connectTrusted(path, deadline, timeoutMs, fd); connected.delivery != Delivery::Delivered)
        return connected;
    const auto late = [timeoutMs] {
        return SendResult{Delivery::NoAnswer,
                          QStringLiteral("the running Quiltmark did not answer within ") + seconds(timeoutMs)};
    };
    const std::string line = std::string(remoteCommandName(command)) + '\n';
    std::size_t sent = 0;
    while (sent < line.size()) {
        if (!waitFor(fd.get(), POLLOUT, deadline)) return late();
        const ssize_t n = ::send(fd.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return {Delivery::NoAnswer, systemError(QStringLiteral("send to ") + path, errno)};
        if (n > 0) sent += std::size_t(n);
    }
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= MaxAnswer) {
        if (!waitFor(fd.get(), POLLIN, deadline)) return late();
        char buffer[MaxAnswer];
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return {Delivery::NoAnswer, systemError(QStringLiteral("receive from ") + path, errno)};
        }
        answer.append(buffer, n);
    }
    const QByteArray reply = answer.left(answer.indexOf('\n')).trimmed();
    if (reply == "ok") return {Delivery::Delivered, {}};
    if (reply.startsWith("error ")) return {Delivery::Refused, QString::fromUtf8(reply.mid(6))};
    return {Delivery::NoAnswer, reply.isEmpty()
                                    ? QStringLiteral("the running Quiltmark ended the connection without an answer")
                                    : QStringLiteral("the running Quiltmark gave no answer that means anything")};
}

// One sender's connection: collects its line, then is answered and closed; closed unanswered
// when the line does not come in time.
class InstanceServer::Connection : public QObject {
public:
    Connection(int fd, InstanceServer& server)
        : QObject(&server), server_(server), fd_(fd), notifier_(fd, QSocketNotifier::Read)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { readWaiting(); });
        idle_.setSingleShot(true);
        connect(&idle_, &QTimer::timeout, this, [this] { server_.drop(this); });
        idle_.start(IdleLimitMs);
    }
    ~Connection() override
    {
        notifier_.setEnabled(false);
        ::close(fd_);
    }
    int fd() const { return fd_; }
    void stop()
    {
        notifier_.setEnabled(false);
        idle_.stop();
    }
    // Takes what has arrived; the line may be there before the first notice.
    void readWaiting()
    {
        for (;;) {
            char buffer[MaxLine + 1];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n > 0) line_.append(buffer, n);
            // A closed, failed or overlong connection ends without a command.
            if (n <= 0 || line_.contains('\n') || line_.size() > MaxLine) return server_.finish(this, line_);
        }
    }

private:
    InstanceServer& server_;
    int fd_;
    QSocketNotifier notifier_;
    QTimer idle_;
    QByteArray line_;
};

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer() { close(); }

bool InstanceServer::listen(const QString& path)
{
    close();
    otherInstance_ = false;
    error_.clear();
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address) {
        error_ = QStringLiteral("the socket path is too long for the system: ") + path;
        return false;
    }
    // Ask first: a program of the user's answering there is the running one. One that is there
    // but does not accept (stopped, hanging) keeps the place, and so does anything not trusted.
    {
        SocketFd other;
        const SendResult probe = connectTrusted(path, Clock::now() + std::chrono::seconds(1), 1000, other);
        if (probe.delivery == Delivery::Delivered) {
            otherInstance_ = true;
            return false;
        }
        if (probe.delivery != Delivery::NoInstance) {
            error_ = probe.reason;
            return false;
        }
    }
    SocketFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        error_ = systemError(QStringLiteral("socket"), errno);
        return false;
    }
    const auto bindTo = [&] { return ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address); };
    if (bindTo() != 0) {
        // Nobody answered: a socket of the user's left by a program that ended without removing it.
        struct stat left {};
        if (errno != EADDRINUSE || ::lstat(address->sun_path, &left) != 0 || !S_ISSOCK(left.st_mode) ||
            left.st_uid != ::geteuid() || ::unlink(address->sun_path) != 0 || bindTo() != 0) {
            error_ = systemError(QStringLiteral("bind ") + path, errno);
            return false;
        }
    }
    // Only the owner may connect; nobody can before listen, and the folder is the owner's alone.
    if (::chmod(address->sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd.get(), 16) != 0) {
        error_ = systemError(QStringLiteral("listen at ") + path, errno);
        ::unlink(address->sun_path);
        return false;
    }
    fd_ = fd.release();
    path_ = path;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { acceptWaiting(); });
    resume_ = std::make_unique<QTimer>();
    resume_->setSingleShot(true);
    connect(resume_.get(), &QTimer::timeout, this, [this] {
        if (notifier_) notifier_->setEnabled(true);
    });
    return true;
}

void InstanceServer::acceptWaiting()
{
    for (int taken = 0; taken < AcceptsAtOnce; ++taken) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0) {
            take(client);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors the waiting connection stays waiting and the socket stays ready:
        // accepting rests a while instead of being called again at once.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) pauseAccepting();
        return;  // none left waiting (EAGAIN)
    }
}

void InstanceServer::pauseAccepting()
{
    notifier_->setEnabled(false);
    resume_->start(RestWhenOutOfDescriptorsMs);
}

void InstanceServer::take(int fd)
{
    const std::optional<uid_t> peer = peerUser(fd);
    if (!peer || *peer != ::geteuid()) {
        static constexpr char refusal[] = "error only the user who started Quiltmark may send it commands\n";
        (void)!::send(fd, refusal, sizeof refusal - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
        return;
    }
    auto* connection = new Connection(fd, *this);
    connections_.push_back(connection);
    connection->readWaiting();
    while (connections_.size() > MaxOpen) drop(connections_.front());
}

void InstanceServer::finish(Connection* connection, const QByteArray& line)
{
    // Out of the open ones and quiet before the handler runs: it may run events (a capture's
    // Delay), during which this connection must neither time out nor give way to newer ones.
    forget(connection);
    const auto dropped = qScopeGuard([connection] { connection->deleteLater(); });
    const qsizetype end = line.indexOf('\n');
    if (end >= 0) {
        std::string answer = "ok\n";
        if (const std::optional<RemoteCommand> command =
                remoteCommandFromName(line.left(end).trimmed().toStdString())) {
            if (!handler_) answer = "error Quiltmark is starting or ending and takes no commands\n";
            else if (const std::optional<std::string> refusal = handler_(*command)) answer = "error " + *refusal + "\n";
        } else {
            answer = "error unknown command\n";
        }
        // A short line into an empty socket buffer: this does not block.
        (void)!::send(connection->fd(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

void InstanceServer::drop(Connection* connection)
{
    if (forget(connection)) connection->deleteLater();
}

bool InstanceServer::forget(Connection* connection)
{
    const auto at = std::find(connections_.begin(), connections_.end(), connection);
    if (at == connections_.end()) return false;
    connections_.erase(at);
    connection->stop();
    return true;
}

void InstanceServer::close()
{
    for (Connection* connection : connections_) delete connection;
    connections_.clear();
    if (fd_ < 0) return;
    resume_.reset();
    notifier_.reset();
    ::close(fd_);
    fd_ = -1;
    ::unlink(QFile::encodeName(path_).constData());
    path_.clear();
}

}  // namespace qm
