/*
 * Tests how the stored connection time, the user's disconnect flag and the contents of Claude's
 * extensions folder combine into the answer whether the AI is connected. These live outside the
 * tests, so each test clears them at its start and end.
 */
#include "platform/Preferences.h"
#include "settings/AIConnection.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

void clearConnectionState()
{
    Preferences::shared().remove(QStringLiteral("mcp.lastConnectedAt"));
    Preferences::shared().remove(QStringLiteral("mcp.userDisconnected"));
    QDir(claudeExtensionsFolder()).removeRecursively();
}

void installExtension(const QString& name)
{
    // Also creates the extensions folder itself if it is missing.
    QDir().mkpath(claudeExtensionsFolder() + QLatin1Char('/') + name);
}

}

TEST(AIConnection, TheExtensionCountsInAnyLetterCaseAndOnlyByItsName)
{
    clearConnectionState();
    EXPECT_FALSE(isClaudeExtensionInstalled()); // no folder at all
    installExtension(QStringLiteral("other-tool"));
    EXPECT_FALSE(isClaudeExtensionInstalled());
    // Opening a file doesn't create its folder; this relies on the one made for other-tool above.
    // A plain file counts as well, and the name may stand anywhere in it.
    QFile plainFile(claudeExtensionsFolder() + QStringLiteral("/local.PIXORANDA.backup"));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    EXPECT_TRUE(isClaudeExtensionInstalled());
    clearConnectionState();
    installExtension(QStringLiteral("ant.dir.Pixoranda"));
    EXPECT_TRUE(isClaudeExtensionInstalled());
    clearConnectionState();
}

TEST(AIConnection, ADisconnectWinsOverTheExtensionAndTheLastConnection)
{
    clearConnectionState();
    EXPECT_FALSE(isAIConnected());
    EXPECT_EQ(lastAIConnectedAt(), std::nullopt);

    // One millisecond of slack allows for precision lost in storing.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    markAIConnected();
    ASSERT_TRUE(lastAIConnectedAt().has_value());
    EXPECT_GE(*lastAIConnectedAt(), before);
    EXPECT_EQ(Preferences::shared().boolValue(QStringLiteral("mcp.userDisconnected")), false);
    EXPECT_TRUE(isAIConnected());

    installExtension(QStringLiteral("pixoranda"));
    // Both signs of a connection are present now, yet the flag overrides them.
    Preferences::shared().setBool(QStringLiteral("mcp.userDisconnected"), true);
    EXPECT_FALSE(isAIConnected());

    // The extension alone is enough; a stored value that is not a date is no connection.
    Preferences::shared().remove(QStringLiteral("mcp.userDisconnected"));
    Preferences::shared().setString(QStringLiteral("mcp.lastConnectedAt"), QStringLiteral("yesterday"));
    EXPECT_EQ(lastAIConnectedAt(), std::nullopt);
    EXPECT_TRUE(isAIConnected());
    QDir(claudeExtensionsFolder()).removeRecursively();
    EXPECT_FALSE(isAIConnected());
    clearConnectionState();
}
