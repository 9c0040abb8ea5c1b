#pragma once

#include "platform/RemoteCommand.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace qm {

// The local socket through which a second `quiltmark` reaches the running one: one per user and
// desktop, in the user's runtime folder, and only its owner may connect. One line per
// connection: the command's name; the answer "ok" once the command is queued.

// The socket's name for this user and this desktop (the Wayland display, else the X display).
QString instanceSocketName();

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

    // Listens on name. False when another program already answers there (otherInstance() then
    // says so) or the socket cannot be made (errorString() says why). A socket left behind by a
    // program that ended without removing it is replaced.
    bool listen(const QString& name);
    bool otherInstance() const { return otherInstance_; }
    QString errorString() const { return server_.errorString(); }
    QString fullServerName() const { return server_.fullServerName(); }

signals:
    void commandReceived(qm::RemoteCommand command);

private:
    void serve(class QLocalSocket* socket);

    QLocalServer server_;
    bool otherInstance_ = false;
};

}  // namespace qm
