#include "AccessibilityHarness.h"
#include "platform/Permissions.h"
#include "support/ChromiumSession.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace pixoranda;

// The desktop-and-mobile target end to end, as an assistant reaches it: the official SDK client
// starts `pixoranda --mcp`, the relay starts the application, and its server drives the real
// browser open on the test page into its phone view and back, answering with three sessions and
// the mockup's picture.
TEST(DesktopMobileSdkX11, TheSdkClientsCallGivesThreeSessionsAndTheMockup)
{
    const QString sdk = QStringLiteral(PIXORANDA_SDK_CLIENT);
    ASSERT_TRUE(QFileInfo::exists(sdk + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
        << "the pinned SDK is not installed: ./test runs npm ci in " << sdk.toStdString();
    ASSERT_TRUE(test::startAccessibilityBus());
    ASSERT_TRUE(test::startWindowManager());
    // Switched on before the browser starts, which exposes its pages only then.
    requestPermission(PermissionKind::accessibility);
    const std::unique_ptr<test::AccessibleApp> browser = test::AccessibleApp::chromium(test::browserPageURL());
    ASSERT_TRUE(browser->waitUntilAccessible(30000));
    ASSERT_TRUE(test::waitUntil([&] { return test::locate(std::int32_t(browser->pid())) != nullptr; }, 20000));

    QProcess client;
    client.setWorkingDirectory(sdk);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("node"), { sdk + QStringLiteral("/desktop-mobile-check.mjs"), QStringLiteral(PIXORANDA_EXECUTABLE) });
    ASSERT_TRUE(client.waitForFinished(180000));
    const QString output = QString::fromUtf8(client.readAll());
    EXPECT_EQ(client.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("all checks passed"))) << output.toStdString();
}
