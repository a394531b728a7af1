#include "platform/PermissionProbe.h"
#include "platform/Permissions.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(PermissionProbe, AnswersLaterAndAsksOnceAtATime)
{
    const test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.started());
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
