/*
 * Sends one method call to the desktop portal and collects the result that arrives later as a
 * Response signal. prepare() subscribes to the request's path before the message goes out,
 * takeReply() checks the immediate reply, and Response() stores the code and results. run() waits
 * in a nested event loop that Response() quits through waiting_, whereas start() returns and
 * leaves it to finish() to emit finished(). The flags answered_ and finished_ are not reset, so
 * one object serves one call.
 */
#include "platform/PortalRequest.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

namespace qm {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Gives quiltmark1, quiltmark2 and so on. The counter is shared by the whole process, so two
// requests under way at once listen at different paths.
QString nextToken()
{
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("quiltmark%1").arg(++counter);
}

// Separates "nobody offers this" from a call that went wrong: takeReply() reports the first as
// NoPortal and the rest, a missing reply included, as CallFailed.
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

QDBusMessage PortalRequest::prepare(const QString& method, QVariantList arguments, QVariantMap options)
{
    // The request object's path is known before the call, so the answer cannot slip past
    // before we listen for it.
    const QString token = nextToken();
    // The portal derives the request's path from the caller's unique bus name, without the colon
    // and with dots as underscores: ":1.42" with the token quiltmark1 gives a path ending in
    // /request/1_42/quiltmark1.
    QString sender = bus_.baseService().mid(1);
    sender.replace(u'.', u'_');
    listen(PortalPath + QStringLiteral("/request/") + sender + u'/' + token);
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, interface_, method);
    arguments.append(options);
    call.setArguments(arguments);
    return call;
}

void PortalRequest::listen(const QString& path)
{
    // A portal that uses the token replies with the very path prepare() subscribed to, and that
    // needs no second connection.
    if (listening_.contains(path)) return;
    bus_.connect(PortalService, path, RequestInterface, QStringLiteral("Response"), this, SLOT(Response(uint, QVariantMap)));
    listening_.append(path);
}

void PortalRequest::stopListening()
{
    for (const QString& path : std::as_const(listening_))
        bus_.disconnect(PortalService, path, RequestInterface, QStringLiteral("Response"), this,
                        SLOT(Response(uint, QVariantMap)));
    listening_.clear();
}

bool PortalRequest::takeReply(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QDBusError error(reply);
        error_ = error.message();
        outcome_ = meansNoPortal(error) ? Outcome::NoPortal : Outcome::CallFailed;
        return false;
    }
    // Portals older than the handle token choose the path themselves.
    if (!reply.arguments().isEmpty()) {
        // The path from prepare() stays subscribed beside this one; stopListening() drops both.
        const QString given = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
        if (!given.isEmpty()) listen(given);
    }
    return true;
}

void PortalRequest::finish(Outcome outcome)
{
    // Keeps finished() to one emission, whichever of the response and the failed call comes first.
    // The outcome is stored before the signal, so a connected slot reads the final one.
    if (finished_) return;
    finished_ = true;
    outcome_ = outcome;
    stopListening();
    emit finished();
}

void PortalRequest::start(const QString& method, QVariantList arguments, QVariantMap options)
{
    started_ = true;
    if (!bus_.isConnected()) {
        error_ = bus_.lastError().message();
        // Queued, so that finished() comes after start() has returned even when the bus is down,
        // and a caller may connect to it after the call.
        QMetaObject::invokeMethod(this, [this] { finish(Outcome::NoPortal); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(prepare(method, std::move(arguments), std::move(options))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // The response may overtake the call's reply, and then there is nothing left to do. A good
        // reply ends nothing either: the request stays open until Response() comes.
        if (!finished_ && !takeReply(call->reply())) finish(outcome_);
    });
}

PortalRequest::Outcome PortalRequest::run(const QString& method, QVariantList arguments, QVariantMap options, int timeoutMs,
                                          const std::function<void()>& slow, int slowMs)
{
    if (!bus_.isConnected()) {
        error_ = bus_.lastError().message();
        return Outcome::NoPortal;
    }
    // timeoutMs limits the immediate reply here; the wait for the response below starts a timer of
    // its own.
    const QDBusMessage reply = bus_.call(prepare(method, std::move(arguments), std::move(options)), QDBus::Block, timeoutMs);
    if (!takeReply(reply)) {
        stopListening();
        return outcome_;
    }
    bool ended = false;
    if (!answered_) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        QTimer slowTimer;
        slowTimer.setSingleShot(true);
        if (slow) {
            connect(&slowTimer, &QTimer::timeout, &loop, [&slow] { slow(); });
            slowTimer.start(slowMs);
        }
        // A portal that ends (crashes, is stopped) would never answer: that is seen at once,
        // not when the time is up. The owner that took the call is the one watched.
        QDBusServiceWatcher watcher(reply.service().isEmpty() ? PortalService : reply.service(), bus_,
                                    QDBusServiceWatcher::WatchForUnregistration);
        connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, [&] {
            ended = true;
            loop.quit();
        });
        // The portal may have left between its reply and the start of the watcher, which would
        // then report nothing, so the bus is asked once.
        if (!reply.service().isEmpty() && !bus_.interface()->isServiceRegistered(reply.service())) ended = true;
        waiting_ = &loop;
        // The single-shot timer is inactive once it has fired, which ends the loop on a time-out.
        // If the owner has already gone, the loop is not entered at all.
        while (!answered_ && !ended && timer.isActive())
            loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        waiting_ = nullptr;
    }
    stopListening();
    // Tested first, so an answer that was received counts even if the portal left the bus right
    // after it.
    if (answered_) return Outcome::Answered;
    return ended ? Outcome::PortalEnded : Outcome::TimedOut;
}

void PortalRequest::Response(uint code, const QVariantMap& results)
{
    // The first response wins; a repeated one must not change results that the caller may already
    // be reading.
    if (answered_) return;
    answered_ = true;
    code_ = code;
    results_ = results;
    if (waiting_) waiting_->quit();
    if (started_) finish(Outcome::Answered);
}

}  // namespace qm
