#pragma once

#include "platform/HotKey.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

namespace qm {

class PortalRequest;

// Print Screen as a shortcut of the desktop portal's global shortcuts (newer GNOME and KDE), for
// Wayland sessions where no program may grab a key itself. Registering opens a session and asks
// to bind one shortcut with Print as the preferred trigger; the desktop may first ask the user,
// so the binding finishes later and a refusal is silent. Where the portal lacks the interface
// nothing is registered and offered() is false.
class PortalHotKey : public QObject, public HotKey {
    Q_OBJECT
public:
    explicit PortalHotKey(QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalHotKey() override;

    bool registerPrintScreen(int id) override;
    void unregister(int id) override;
    bool offered() const override { return offered_; }

    // The shortcut's id in the session, as the portal reports it back in Activated.
    static constexpr const char* ShortcutId = "print-screen";

private slots:
    void Activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                   const QVariantMap& options);

private:
    bool interfacePresent();
    PortalRequest* takeAnswer();
    void sessionCreated();
    void bindingAnswered();
    void closeSession();

    QDBusConnection bus_;
    bool offered_ = true;
    bool registered_ = false;
    int id_ = 0;
    QString session_;
    PortalRequest* request_ = nullptr;  // the call under way, a child of this
};

}  // namespace qm
