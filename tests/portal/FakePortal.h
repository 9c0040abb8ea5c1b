#pragma once

// A private session bus and the stand-in portal (fake_portal.py) on it.
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace qm::test {

// A session bus of our own, so no real portal answers: it starts no services either (the
// machine's own portal would otherwise be started for the first call to the portal's name).
class PrivateBus {
public:
    explicit PrivateBus(const QString& folder)
    {
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly))
            file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(folder) +
                       "</listen><auth>EXTERNAL</auth>\n"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (daemon_.waitForReadyRead(10000)) address = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    QString address;

private:
    QProcess daemon_;
};

// The stand-in portal (fake_portal.py) in one of its modes.
class FakePortal {
public:
    FakePortal(const QString& busAddress, const QString& folder, const QString& mode, const QString& picture = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.insert(QStringLiteral("FAKE_PORTAL_DIR"), folder);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(FAKE_PORTAL), mode, picture});
        ready = said("ready", 10000);
    }
    // Waits until the portal has printed the word (it prints "activated" once it has sent its
    // shortcut activations), running the application's events meanwhile.
    bool said(const QByteArray& word, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!output_.contains(word) && clock.elapsed() < timeoutMs) {
            // What arrives while the events run is read into the process's buffer there, and
            // waiting then sees nothing new: read the buffer every time round.
            process_.waitForReadyRead(10);
            output_ += process_.readAll();
            QCoreApplication::processEvents();
        }
        return output_.contains(word);
    }
    ~FakePortal()
    {
        process_.kill();
        process_.waitForFinished();
    }
    bool ready = false;

private:
    QProcess process_;
    QByteArray output_;
};

// A window test with a private session bus and our connection to it.
class PrivateBusTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address, connectionName));
        ASSERT_TRUE(connection->isConnected());
    }
    void TearDown() override
    {
        form.reset();
        connection.reset();
        QDBusConnection::disconnectFromBus(connectionName);
    }

    QTemporaryDir folder;
    PrivateBus bus{folder.path()};
    QString connectionName = QStringLiteral("portal-test");
    std::unique_ptr<QDBusConnection> connection;
};

}  // namespace qm::test
