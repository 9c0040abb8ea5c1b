#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>

class QEventLoop;

namespace qm {

// One call to a desktop portal. The portal answers the call at once with a request object and
// gives the result later through that object's Response signal.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Answered,    // response() holds the portal's code and results
        NoPortal,    // nobody offers the interface on the bus
        CallFailed,  // the call itself failed; error() says why
        TimedOut,    // no response within the time given
    };

    PortalRequest(QDBusConnection bus, QString interface);

    // Calls method with the arguments followed by the options (a handle token added), and
    // waits for the response. Meanwhile only events that are not user input nor socket traffic
    // are handled (the answer comes as such an event), so no other command starts during it.
    Outcome run(const QString& method, QVariantList arguments, QVariantMap options, int timeoutMs);

    std::uint32_t code() const { return code_; }  // 0 done, 1 cancelled, 2 other failure
    const QVariantMap& results() const { return results_; }
    const QString& error() const { return error_; }

private slots:
    void Response(uint code, const QVariantMap& results);

private:
    QDBusConnection bus_;
    QString interface_;
    bool answered_ = false;
    std::uint32_t code_ = 2;
    QVariantMap results_;
    QString error_;
    QEventLoop* waiting_ = nullptr;
};

}  // namespace qm
