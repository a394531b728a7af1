#include "platform/PermissionProbe.h"
#include "platform/Permissions.h"
#include "AccessibilityHarness.h"
#include "platform/AccessibilityStatusWatch.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(PermissionProbe, AnswersLaterAndAsksOnceAtATime)
{
    const test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.started());
    ASSERT_TRUE(test::startAccessibilityBus());
    SystemPermissionProbe probe;
    EXPECT_FALSE(probe.current().accessGranted);

    QSignalSpy answers(&probe, &PermissionProbe::answered);
    probe.probe();
    probe.probe(); // still asking: starts nothing
    EXPECT_EQ(answers.count(), 0); // the GUI thread never waited for the bus
    ASSERT_TRUE(answers.wait(5000));
    QTest::qWait(100);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.takeFirst().at(0).value<PermissionFlags>(), (PermissionFlags { false, false }));

    // Toolkit accessibility switched on: the next answer says so, as the blocking check does.
    requestPermission(PermissionKind::accessibility);
    ASSERT_TRUE(isAccessibilityTrusted());
    probe.probe();
    ASSERT_TRUE(answers.wait(5000));
    EXPECT_TRUE(answers.takeFirst().at(0).value<PermissionFlags>().accessGranted);
    EXPECT_TRUE(probe.current().accessGranted);
}

TEST(PermissionProbe, WithoutASessionBusAccessibilityIsNotGranted)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + test::temporaryHome() + QStringLiteral("/no-bus")).toLocal8Bit());
    SystemPermissionProbe probe;
    QSignalSpy answers(&probe, &PermissionProbe::answered);
    probe.probe();
    EXPECT_EQ(answers.count(), 0);
    ASSERT_TRUE(answers.wait(2000));
    EXPECT_EQ(answers.takeFirst().at(0).value<PermissionFlags>(), (PermissionFlags { false, false }));
}

namespace {

// The accessibility bus stops answering (its launcher frozen) while the object lives.
class HungAccessibilityBus final {
public:
    HungAccessibilityBus()
        : m_pid(QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.a11y.Bus")).value())
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGSTOP);
    }
    ~HungAccessibilityBus()
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGCONT);
    }
    bool hung() const { return m_pid > 0; }

private:
    uint m_pid = 0;
};

}

TEST(PermissionProbe, AProbeBuiltWhileTheBusHangsStartsFromTheLastAnswer)
{
    const test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.started());
    ASSERT_TRUE(test::startAccessibilityBus());
    test::setToolkitAccessibility(true);
    {
        SystemPermissionProbe first;
        EXPECT_FALSE(first.isKnown()) << "nothing asked yet in this process";
        QSignalSpy answers(&first, &PermissionProbe::answered);
        first.probe();
        ASSERT_TRUE(answers.wait(5000));
        EXPECT_TRUE(answers.takeFirst().at(0).value<PermissionFlags>().accessGranted);
    }

    const HungAccessibilityBus hung;
    ASSERT_TRUE(hung.hung());
    // A window built now shows what was last known, without asking the bus that does not answer.
    SystemPermissionProbe second;
    EXPECT_TRUE(second.isKnown());
    EXPECT_TRUE(second.current().accessGranted);
    // The bus announced no change: the answer it gave holds for a while, without asking.
    QSignalSpy answers(&second, &PermissionProbe::answered);
    second.probe();
    EXPECT_EQ(answers.count(), 0);
    ASSERT_TRUE(answers.wait(200));
    EXPECT_TRUE(answers.takeFirst().at(0).value<PermissionFlags>().accessGranted);
    // Once it is too old, asking gives up after its time-out and says not granted, once.
    QTest::qWait(AccessibilityStatusWatch::maximumAgeMs + 300);
    second.probe();
    ASSERT_TRUE(answers.wait(3000));
    EXPECT_FALSE(answers.takeFirst().at(0).value<PermissionFlags>().accessGranted);
    QTest::qWait(700);
    EXPECT_EQ(answers.count(), 0);
}

TEST(PermissionProbe, AChangeTheBusAnnouncesIsAskedAboutAtTheNextTick)
{
    const test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.started());
    ASSERT_TRUE(test::startAccessibilityBus());
    test::setToolkitAccessibility(true);
    SystemPermissionProbe probe;
    QSignalSpy answers(&probe, &PermissionProbe::answered);
    for (const bool on : { true, false, true, false }) {
        // As the desktop's settings switch it, from another process.
        QProcess::execute(QStringLiteral("gdbus"), { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("-o"), QStringLiteral("/org/a11y/bus"), QStringLiteral("-m"),
            QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
            on ? QStringLiteral("<true>") : QStringLiteral("<false>") });
        QTest::qWait(50);
        probe.probe();
        ASSERT_TRUE(answers.wait(3000)) << on;
        EXPECT_EQ(answers.takeFirst().at(0).value<PermissionFlags>().accessGranted, on);
        probe.probe(); // nothing changed since: the same, without asking
        ASSERT_TRUE(answers.wait(3000)) << on;
        EXPECT_EQ(answers.takeFirst().at(0).value<PermissionFlags>().accessGranted, on);
    }
}

TEST(PermissionProbe, AskingForAccessibilitySwitchesItOnWithoutWaiting)
{
    const test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.started());
    ASSERT_TRUE(test::startAccessibilityBus());
    test::setToolkitAccessibility(false);
    askForPermission(PermissionKind::accessibility);
    EXPECT_TRUE(test::waitUntil([] { return test::toolkitAccessibility(); }, 5000));
}
