#pragma once

#include "platform/RemoteCommand.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QSocketNotifier;
class QTimer;

namespace qm {

// The local socket through which a second `quiltmark` reaches the running one: one per user and
// desktop, in a folder only the user can open. One line per connection: the command's name; the
// answer "ok" once the command is taken, or "error <reason>" when it was not.
//
// Nobody else may take part at either end: the folder must be the user's own with no access for
// anybody else, the socket file must be the user's, and each end checks the credentials of the
// process at the other.
//
// Plain Unix sockets watched by the event loop: the program then needs no network library at
// start-up.

// Where the socket for this user and this desktop (the Wayland display, else the X display)
// lies: in $XDG_RUNTIME_DIR when that is private to the user, else in a folder of the user's own
// in the temporary folder, made if need be. `problem` says why there is no such place (path is
// then empty); `notice` why the runtime folder was passed over.
struct SocketPlace {
    QString path;
    QString problem;
    QString notice;
};
SocketPlace instanceSocketPlace();

// Why folder is no place for this user's socket: it is missing, is a symbolic link or no folder,
// belongs to somebody else or others may open it. Nothing when it is private.
std::optional<QString> privateFolderProblem(const QString& folder);

enum class Delivery {
    Delivered,   // the running program took the command
    NoInstance,  // nobody listens
    Refused,     // the running program answered that it did not take the command
    Untrusted,   // the socket, its folder or the program listening is not the user's
    NoAnswer,    // somebody listens but did not accept, answer or take it in time
};

struct SendResult {
    Delivery delivery;
    QString reason;  // what was wrong, except for Delivered
};

// Hands the command to the program listening at path, waiting at most timeoutMs for it,
// connecting included.
SendResult sendToInstance(const QString& path, RemoteCommand command, int timeoutMs = 5000);

// The running program's end. Each command that arrives goes to the handler, which either takes
// it (and carries it out later, once the sender has its answer) or says why not.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    // Nothing when the command was taken, else the reason it was not.
    using Handler = std::function<std::optional<std::string>(RemoteCommand)>;

    // Connections that have not sent their line by then are closed.
    static constexpr int IdleLimitMs = 2000;
    // At most this many connections are open at once; a new one closes the oldest.
    static constexpr std::size_t MaxOpen = 8;

    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens at path. False when another of the user's programs already answers there
    // (otherInstance() then says so), or when the socket cannot be made or trusted or a program
    // there does not accept (errorString() says why). A socket left behind by a program that
    // ended without removing it is replaced.
    bool listen(const QString& path);
    bool otherInstance() const { return otherInstance_; }
    QString errorString() const { return error_; }
    QString fullServerName() const { return path_; }
    // Connections open now, for the checks of the limit above.
    std::size_t openConnections() const { return connections_.size(); }

    void setHandler(Handler handler) { handler_ = std::move(handler); }

private:
    class Connection;
    void acceptWaiting();
    void pauseAccepting();
    void take(int fd);
    void finish(Connection* connection, const QByteArray& line);
    void drop(Connection* connection);
    // Takes a connection out of the open ones and stops watching it; false when it was not open.
    bool forget(Connection* connection);
    void close();

    int fd_ = -1;
    QString path_;
    QString error_;
    bool otherInstance_ = false;
    Handler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> resume_;
    std::deque<Connection*> connections_;  // oldest first
};

}  // namespace qm
