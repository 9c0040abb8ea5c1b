/*
 * Obtains a Print Screen shortcut from the desktop portal over D-Bus in two asynchronous steps:
 * CreateSession, then BindShortcuts on the session it returned. Registration starts the first step
 * and returns at once; each step runs in a PortalRequest whose finished signal leads to the next.
 * Key presses are passed on only while the object is registered and holds a session path, so a
 * refused or failed step leaves it registered but silent.
 */
#include "platform/PortalHotKey.h"

#include "platform/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMetaType>

#include <atomic>

namespace qm {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// Asking whether the interface exists is answered by the portal itself at once.
constexpr int QuestionTimeoutMs = 3000;

// One entry of BindShortcuts' list: the shortcut's id and its properties, D-Bus type (sa{sv}).
struct Shortcut {
    QString id;
    QVariantMap properties;
};

// Qt's D-Bus marshalling calls this for each list entry; the fields must go out as id, then
// properties, to give the type (sa{sv}) the portal expects.
QDBusArgument& operator<<(QDBusArgument& out, const Shortcut& s)
{
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Shortcut& s)
{
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}

QString nextSessionToken()
{
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("quiltmark_shortcuts%1").arg(++counter);
}

}  // namespace

}  // namespace qm

Q_DECLARE_METATYPE(qm::Shortcut)

namespace qm {

PortalHotKey::PortalHotKey(QDBusConnection bus) : bus_(std::move(bus))
{
    // The slot's argument types must be known by name before it can be connected.
    qRegisterMetaType<QDBusObjectPath>();
    // Without these, the QVariant holding the shortcut list could not be written into the
    // BindShortcuts message.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
}

PortalHotKey::~PortalHotKey() { closeSession(); }

// Reads the interface's version property; an error, a timeout, an empty reply or version 0 all
// count as absent. Get wraps the value in a D-Bus variant, hence the double unwrapping.
bool PortalHotKey::interfacePresent()
{
    QDBusMessage get = QDBusMessage::createMethodCall(PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << ShortcutsInterface << QStringLiteral("version");
    const QDBusMessage reply = bus_.call(get, QDBus::Block, QuestionTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toUInt() >= 1;
}

bool PortalHotKey::registerPrintScreen(int id)
{
    // A second call opens no second session: it succeeds for the id already held and fails for
    // another.
    if (registered_) return id == id_;
    offered_ = bus_.isConnected() && interfacePresent();
    if (!offered_) return false;
    // Subscribed before a session exists, so no press can slip by between binding and listening.
    if (!bus_.connect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                      SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap))))
        return false;
    id_ = id;
    registered_ = true;
    request_ = new PortalRequest(bus_, ShortcutsInterface);
    request_->setParent(this);
    connect(request_, &PortalRequest::finished, this, &PortalHotKey::sessionCreated);
    request_->start(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), nextSessionToken()}});
    return true;
}

PortalRequest* PortalHotKey::takeAnswer()
{
    // It is the sender of the signal being handled: it goes once that is done.
    PortalRequest* answer = request_;
    // Cleared here so that the next step can store its own request; the returned one stays valid
    // until control is back in the event loop.
    request_ = nullptr;
    answer->deleteLater();
    return answer;
}

void PortalHotKey::sessionCreated()
{
    const PortalRequest* answer = takeAnswer();
    // Code 0 is the portal's success; otherwise session_ stays empty and Activated drops what
    // arrives.
    if (answer->outcome() != PortalRequest::Outcome::Answered || answer->code() != 0) return;
    // Documented as a string; some portals send an object path.
    const QVariant handle = answer->results().value(QStringLiteral("session_handle"));
    session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>() ? qvariant_cast<QDBusObjectPath>(handle).path()
                                                                          : handle.toString();
    if (session_.isEmpty() || !registered_) {
        closeSession();
        return;
    }
    const QList<Shortcut> shortcuts = {
        {QString::fromLatin1(ShortcutId),
         {{QStringLiteral("description"), QStringLiteral("Capture the screen area")},
          {QStringLiteral("preferred_trigger"), QStringLiteral("Print")}}}};
    request_ = new PortalRequest(bus_, ShortcutsInterface);
    request_->setParent(this);
    connect(request_, &PortalRequest::finished, this, &PortalHotKey::bindingAnswered);
    // PortalRequest adds the options map as the last argument, so only the three before it are
    // passed.
    request_->start(QStringLiteral("BindShortcuts"),
                    {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString()}, {});
}

void PortalHotKey::bindingAnswered()
{
    const PortalRequest* answer = takeAnswer();
    // Refused or failed: the program goes on without the key, as where another program holds it.
    if (answer->outcome() != PortalRequest::Outcome::Answered || answer->code() != 0) closeSession();
}

void PortalHotKey::Activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong, const QVariantMap&)
{
    // The subscription does not filter on session or shortcut id, so signals meant for others are
    // dropped here.
    if (!registered_ || session_.isEmpty() || session.path() != session_ || shortcut != QLatin1String(ShortcutId)) return;
    if (onPressed) onPressed(id_);
}

void PortalHotKey::unregister(int id)
{
    if (!registered_ || id != id_) return;
    registered_ = false;
    if (request_) {
        // Disconnected first, since an answer arriving before the deletion would make takeAnswer
        // work on a null request_.
        request_->disconnect(this);
        request_->deleteLater();
        request_ = nullptr;
    }
    bus_.disconnect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                    SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    closeSession();
}

void PortalHotKey::closeSession()
{
    if (session_.isEmpty()) return;
    // Closing the session gives the shortcut back to the desktop.
    bus_.send(QDBusMessage::createMethodCall(PortalService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                                             QStringLiteral("Close")));
    // Emptied so that a later call, such as the destructor's after unregister, sends no second
    // Close.
    session_.clear();
}

}  // namespace qm
