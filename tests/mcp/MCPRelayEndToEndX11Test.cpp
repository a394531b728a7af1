#include "AccessibilityHarness.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

// An assistant's road end to end: the official SDK client starts `pixoranda --mcp` with nothing
// running, the relay starts the tray application in the background, and the tools answer through
// it; an application killed meanwhile is started again by the next call.
TEST(MCPRelayEndToEndX11, TheSdkClientStartsTheApplicationThroughTheRelay)
{
    ASSERT_TRUE(pixoranda::test::startWindowManager());
    const QString sdk = QStringLiteral(PIXORANDA_SDK_CLIENT);
    ASSERT_TRUE(QFileInfo::exists(sdk + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
        << "the pinned SDK is not installed: ./test runs npm ci in " << sdk.toStdString();

    QProcess client;
    client.setWorkingDirectory(sdk);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("node"), { sdk + QStringLiteral("/relay-check.mjs"), QStringLiteral(PIXORANDA_EXECUTABLE) });
    ASSERT_TRUE(client.waitForFinished(120000));
    const QString output = QString::fromUtf8(client.readAll());
    EXPECT_EQ(client.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("all checks passed"))) << output.toStdString();
}
