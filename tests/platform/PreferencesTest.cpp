#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pixoranda;
using Json = nlohmann::json;

TEST(Paths, FollowTheXdgVariablesAndAreCreatedPrivate)
{
    const QString folder = Paths::cacheFolder();
    EXPECT_TRUE(folder.startsWith(test::temporaryHome()));
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/Pixoranda")));
    const QFileInfo info(folder);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
}

TEST(Preferences, TypedValuesSurviveAReload)
{
    const QString path = Paths::configFolder() + QStringLiteral("/Typed.conf");
    {
        Preferences prefs(path);
        QSignalSpy spy(&prefs, &Preferences::changed);
        prefs.setBool(QStringLiteral("curvedArrows"), true);
        prefs.setDouble(QStringLiteral("zoom"), 0.1 + 0.2);
        prefs.setString(QStringLiteral("deviceKind"), QStringLiteral("phone"));
        prefs.setDate(QStringLiteral("mcp.lastConnectedAt"), QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
        prefs.setJson(QStringLiteral("frameStyle"), Json { { "padding", 48 }, { "name", "a/b" } });
        prefs.setBool(QStringLiteral("gone"), true);
        prefs.remove(QStringLiteral("gone"));
        EXPECT_EQ(spy.count(), 7);
        EXPECT_EQ(spy.last().first().toString(), QStringLiteral("gone"));
        prefs.sync();
    }
    Preferences prefs(path);
    EXPECT_EQ(prefs.boolValue(QStringLiteral("curvedArrows")), true);
    EXPECT_EQ(prefs.doubleValue(QStringLiteral("zoom")), 0.1 + 0.2);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("deviceKind")), QStringLiteral("phone"));
    EXPECT_EQ(prefs.dateValue(QStringLiteral("mcp.lastConnectedAt"))->toMSecsSinceEpoch(), 1700000000123);
    EXPECT_EQ(prefs.jsonValue(QStringLiteral("frameStyle")), (Json { { "padding", 48 }, { "name", "a/b" } }));
    EXPECT_FALSE(prefs.contains(QStringLiteral("gone")));
    EXPECT_FALSE(prefs.boolValue(QStringLiteral("missing")).has_value());
    EXPECT_TRUE(prefs.boolValue(QStringLiteral("missing"), true));
}

TEST(Preferences, UnreadableValuesReadAsAbsent)
{
    Preferences prefs(Paths::configFolder() + QStringLiteral("/Broken.conf"));
    prefs.setString(QStringLiteral("frameStyle"), QStringLiteral("{not json"));
    prefs.setString(QStringLiteral("flag"), QStringLiteral("maybe"));
    EXPECT_FALSE(prefs.jsonValue(QStringLiteral("frameStyle")).has_value());
    EXPECT_FALSE(prefs.boolValue(QStringLiteral("flag")).has_value());
    EXPECT_FALSE(prefs.dateValue(QStringLiteral("flag")).has_value());
}
