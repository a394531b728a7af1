/*
 * Sends PrepareForSleep signals over a test bus and counts the woke signals LogindWakeSource emits
 * in answer. Three connections play the login manager, a stranger and the watcher. A second test
 * gives the source a bus that can't be reached.
 */
#include "platform/WakeSource.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;
using pixoranda::test::PrivateBus;

namespace {

// The argument is true when the machine is about to sleep and false once it has woken.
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
    // Owning this name is what sets the connection apart from the stranger, which sends the same
    // signal.
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    LogindWakeSource source(watcher);
    ASSERT_TRUE(source.isWatching());
    QSignalSpy woke(&source, &WakeSource::woke);

    // Neither of these may count: the first says "woken" but has the wrong sender, the second has
    // the right sender but announces sleep.
    sendPrepareForSleep(stranger, false);
    sendPrepareForSleep(logind, true);
    QTest::qWait(300);
    EXPECT_EQ(woke.count(), 0);
    sendPrepareForSleep(logind, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return woke.count() == 1; }, 3000));
    // Leaves time for a duplicate report to show up.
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
