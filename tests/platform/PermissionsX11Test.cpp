/*
 * Checks that with an X connection screen recording counts as granted, and that asking for it is
 * still noted in the shared preferences.
 */
#include "platform/Permissions.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(PermissionsX11, ScreenRecordingIsGrantedAndAskingForItIsStillRecorded)
{
    const auto pid = int32_t(QCoreApplication::applicationPid());
    EXPECT_TRUE(hasScreenRecordingAccess(pid));
    Preferences& preferences = Preferences::shared();
    // Cleared first, so the true read below must come from this request.
    preferences.remove(QStringLiteral("screenRecordingRequested"));
    requestPermission(PermissionKind::screenRecording);
    EXPECT_EQ(preferences.boolValue(QStringLiteral("screenRecordingRequested")), true);
}
