#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>

class QDBusMessage;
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
        PortalEnded, // the portal left the bus before it answered
    };

    PortalRequest(QDBusConnection bus, QString interface);

    // Calls method with the arguments followed by the options (a handle token added), and
    // waits for the response. Meanwhile only events that are not user input nor socket traffic
    // are handled (the answer comes as such an event), so no other command starts during it.
    // When the answer takes longer than slowMs, slow() is called once, so that the user learns
    // what is being waited for.
    Outcome run(const QString& method, QVariantList arguments, QVariantMap options, int timeoutMs,
                const std::function<void()>& slow = {}, int slowMs = 0);
    // The same without waiting, for calls that may wait on the user (a dialog of the desktop):
    // finished() comes once, after start() has returned, when the portal has answered or the
    // call has failed.
    void start(const QString& method, QVariantList arguments, QVariantMap options);
    Outcome outcome() const { return outcome_; }

    std::uint32_t code() const { return code_; }  // 0 done, 1 cancelled, 2 other failure
    const QVariantMap& results() const { return results_; }
    const QString& error() const { return error_; }

signals:
    void finished();

private slots:
    void Response(uint code, const QVariantMap& results);

private:
    // Listens for the answer at the request object's path; the call's message with the
    // handle token in its options.
    QDBusMessage prepare(const QString& method, QVariantList arguments, QVariantMap options);
    void listen(const QString& path);
    void stopListening();
    // Takes the call's reply: false (error() and outcome() set) when the call failed.
    bool takeReply(const QDBusMessage& reply);
    void finish(Outcome outcome);

    QDBusConnection bus_;
    QString interface_;
    bool answered_ = false;
    std::uint32_t code_ = 2;
    QVariantMap results_;
    QString error_;
    QEventLoop* waiting_ = nullptr;
    QStringList listening_;
    Outcome outcome_ = Outcome::TimedOut;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace qm
