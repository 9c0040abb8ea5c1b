#include "platform/PortalRequest.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

namespace qm {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

QString nextToken()
{
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("quiltmark%1").arg(++counter);
}

bool meansNoPortal(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownObject: return true;
    default: return false;
    }
}

}  // namespace

PortalRequest::PortalRequest(QDBusConnection bus, QString interface) : bus_(std::move(bus)), interface_(std::move(interface)) {}

PortalRequest::Outcome PortalRequest::run(const QString& method, QVariantList arguments, QVariantMap options, int timeoutMs)
{
    if (!bus_.isConnected()) {
        error_ = bus_.lastError().message();
        return Outcome::NoPortal;
    }
    // The request object's path is known before the call, so the answer cannot slip past
    // before we listen for it.
    const QString token = nextToken();
    QString sender = bus_.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString expected = PortalPath + QStringLiteral("/request/") + sender + u'/' + token;
    const auto listen = [this](const QString& path) {
        return bus_.connect(PortalService, path, RequestInterface, QStringLiteral("Response"), this,
                            SLOT(Response(uint, QVariantMap)));
    };
    listen(expected);

    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, interface_, method);
    arguments.append(options);
    call.setArguments(arguments);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        bus_.disconnect(PortalService, expected, RequestInterface, QStringLiteral("Response"), this,
                        SLOT(Response(uint, QVariantMap)));
        const QDBusError error(reply);
        error_ = error.message();
        return meansNoPortal(error) ? Outcome::NoPortal : Outcome::CallFailed;
    }
    // Portals older than the handle token choose the path themselves.
    QString path = expected;
    if (!reply.arguments().isEmpty()) {
        const QString given = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
        if (!given.isEmpty() && given != expected) {
            path = given;
            listen(path);
        }
    }

    if (!answered_) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        waiting_ = &loop;
        while (!answered_ && timer.isActive())
            loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        waiting_ = nullptr;
    }
    bus_.disconnect(PortalService, path, RequestInterface, QStringLiteral("Response"), this,
                    SLOT(Response(uint, QVariantMap)));
    if (path != expected)
        bus_.disconnect(PortalService, expected, RequestInterface, QStringLiteral("Response"), this,
                        SLOT(Response(uint, QVariantMap)));
    return answered_ ? Outcome::Answered : Outcome::TimedOut;
}

void PortalRequest::Response(uint code, const QVariantMap& results)
{
    if (answered_) return;
    answered_ = true;
    code_ = code;
    results_ = results;
    if (waiting_) waiting_->quit();
}

}  // namespace qm
