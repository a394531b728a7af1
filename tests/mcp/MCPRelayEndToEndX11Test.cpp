#include "AccessibilityHarness.h"
#include "support/SdkChecks.h"

#include <gtest/gtest.h>

// An assistant's road end to end: the official SDK client starts `pixoranda --mcp` with nothing
// running, the relay starts the tray application in the background, and the tools answer through
// it; an application killed meanwhile is started again by the next call.
TEST(MCPRelayEndToEndX11, TheSdkClientStartsTheApplicationThroughTheRelay)
{
    ASSERT_TRUE(pixoranda::test::startWindowManager());
    pixoranda::test::expectSdkChecksPass(QStringLiteral(PIXORANDA_SDK_CLIENT), QStringLiteral("relay-check.mjs"),
        QStringLiteral(PIXORANDA_EXECUTABLE), 120000);
}
