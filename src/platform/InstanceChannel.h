#pragma once

#include "platform/RemoteCommand.h"

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace qm {

// The local socket through which a second `quiltmark` reaches the running one: one per user and
// desktop, in the user's runtime folder, and only its owner may connect. One line per
// connection: the command's name; the answer "ok" once the command is queued.
//
// Plain Unix sockets watched by the event loop: the program then needs no network library at
// start-up.

// The socket's name for this user and this desktop (the Wayland display, else the X display).
QString instanceSocketName();

// Where a socket name lies: an absolute name as it is, any other in the temporary folder.
QString instanceSocketPath(const QString& name);

enum class Delivery {
    Delivered,   // the running program took the command
    NoInstance,  // nobody listens
    NoAnswer,    // somebody listens but did not take it
};

// Hands the command to the program listening on name, waiting at most timeoutMs for it.
Delivery sendToInstance(const QString& name, RemoteCommand command, int timeoutMs = 5000);

// The running program's end: each command that arrives is announced through commandReceived,
// after the sender has had its answer.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on name. False when another program already answers there (otherInstance() then
    // says so) or the socket cannot be made (errorString() says why). A socket left behind by a
    // program that ended without removing it is replaced.
    bool listen(const QString& name);
    bool otherInstance() const { return otherInstance_; }
    QString errorString() const { return error_; }
    QString fullServerName() const { return path_; }

signals:
    void commandReceived(qm::RemoteCommand command);

private:
    class Connection;
    void acceptWaiting();
    void finish(Connection* connection, const QByteArray& line);
    void close();

    int fd_ = -1;
    QString path_;
    QString error_;
    bool otherInstance_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qm
