#include "platform/InstanceChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <unistd.h>

namespace qm {

namespace {

// Longest line a client may send; the longest command name is far shorter.
constexpr qint64 MaxLine = 64;

QString fileNameSafe(QString text)
{
    for (QChar& c : text)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'.') c = u'_';
    return text;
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
    // Without a runtime folder Qt puts the socket in the temporary folder; the user id keeps
    // users apart there, and the access option keeps others out.
    return base + QStringLiteral("-") + QString::number(::getuid());
}

Delivery sendToInstance(const QString& name, RemoteCommand command, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) return Delivery::NoInstance;
    socket.write(QByteArray::fromStdString(std::string(remoteCommandName(command))) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return Delivery::NoAnswer;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return Delivery::NoAnswer;
    return socket.readLine(MaxLine).trimmed() == "ok" ? Delivery::Delivered : Delivery::NoAnswer;
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent)
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
}

bool InstanceServer::listen(const QString& name)
{
    // Ask first: with the access option Qt makes the socket aside and renames it into place, so
    // listening would silently take the name from a running program.
    QLocalSocket probe;
    probe.connectToServer(name);
    otherInstance_ = probe.waitForConnected(1000);
    if (otherInstance_) return false;
    if (server_.listen(name)) return true;
    if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
    // Nobody answered: a socket left by a program that ended without removing it.
    QLocalServer::removeServer(name);
    return server_.listen(name);
}

void InstanceServer::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > MaxLine) socket->abort();
            return;
        }
        const std::string word = socket->readLine(MaxLine).trimmed().toStdString();
        const std::optional<RemoteCommand> command = remoteCommandFromName(word);
        socket->write(command ? "ok\n" : "unknown command\n");
        socket->disconnectFromServer();
        // The sender has its answer before the command runs (a capture waits and may take a
        // while).
        if (command)
            QMetaObject::invokeMethod(this, [this, c = *command] { emit commandReceived(c); }, Qt::QueuedConnection);
    });
}

}  // namespace qm
