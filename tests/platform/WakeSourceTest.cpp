#include "platform/WakeSource.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// A bus daemon of the test's own, standing in for the system bus.
class PrivateBus final {
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address") });
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(m_address, name); }
    bool isRunning() const { return !m_address.isEmpty(); }

private:
    QProcess m_daemon;
    QString m_address;
};

void sendPrepareForSleep(QDBusConnection& bus, bool starting)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << starting;
    bus.send(signal);
}

}

TEST(LogindWakeSource, OnlyTheLoginManagersWakeCounts)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection logind = bus.connect(QStringLiteral("logind"));
    QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));
    QDBusConnection watcher = bus.connect(QStringLiteral("watcher"));
    ASSERT_TRUE(logind.isConnected() && stranger.isConnected() && watcher.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    LogindWakeSource source(watcher);
    ASSERT_TRUE(source.isWatching());
    QSignalSpy woke(&source, &WakeSource::woke);

    sendPrepareForSleep(stranger, false);
    sendPrepareForSleep(logind, true);
    QTest::qWait(300);
    EXPECT_EQ(woke.count(), 0);
    sendPrepareForSleep(logind, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return woke.count() == 1; }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(woke.count(), 1);

    for (const QString& name : { QStringLiteral("logind"), QStringLiteral("stranger"), QStringLiteral("watcher") })
        QDBusConnection::disconnectFromBus(name);
}

TEST(LogindWakeSource, WithoutABusItNeverReports)
{
    LogindWakeSource source(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")));
    EXPECT_FALSE(source.isWatching());
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}
