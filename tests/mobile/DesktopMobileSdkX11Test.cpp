#include "AccessibilityHarness.h"
#include "platform/Permissions.h"
#include "support/ChromiumSession.h"
#include "support/SdkChecks.h"

#include <gtest/gtest.h>

using namespace pixoranda;

// The desktop-and-mobile target end to end, as an assistant reaches it: the official SDK client
// starts `pixoranda --mcp`, the relay starts the application, and its server drives the real
// browser open on the test page into its phone view and back, answering with three sessions and
// the mockup's picture.
TEST(DesktopMobileSdkX11, TheSdkClientsCallGivesThreeSessionsAndTheMockup)
{
    ASSERT_TRUE(test::startAccessibilityBus());
    ASSERT_TRUE(test::startWindowManager());
    // Switched on before the browser starts, which exposes its pages only then.
    requestPermission(PermissionKind::accessibility);
    const std::unique_ptr<test::AccessibleApp> browser = test::AccessibleApp::chromium(test::browserPageURL());
    ASSERT_TRUE(browser->waitUntilAccessible(30000));
    ASSERT_TRUE(test::waitUntil([&] { return test::locate(std::int32_t(browser->pid())) != nullptr; }, 20000));

    test::expectSdkChecksPass(QStringLiteral(PIXORANDA_SDK_CLIENT), QStringLiteral("desktop-mobile-check.mjs"), QStringLiteral(PIXORANDA_EXECUTABLE), 180000);
}
