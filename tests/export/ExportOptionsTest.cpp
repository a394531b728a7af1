/*
 * Checks how export options pass through the preferences store and how a folder choice becomes a
 * path. Most tests put options or raw JSON text under one key, load them back and compare the
 * whole value, often with default-constructed options, so one wrong field fails the test. The last
 * two tests leave the store aside and ask the options for their folder. The final one rewrites
 * user-dirs.dirs in the configuration folder, which outlives a test, so it removes the file before
 * and after use.
 */
#include "export/ExportFolder.h"
#include "export/ExportOptions.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

const QString key = QStringLiteral("exportOptions");

// Each test gets its own preferences file.
Preferences& freshPreferences()
{
    // The counter gives each call a path of its own, and the vector keeps the stores alive after
    // the call. Holding them by unique_ptr keeps returned references valid when the vector grows
    // and moves its elements.
    static int count = 0;
    static std::vector<std::unique_ptr<Preferences>> all;
    const QString path = Paths::configFolder() + QStringLiteral("/ExportOptions%1.conf").arg(++count);
    // The counter starts again in a new process, so a file of the same name may remain from an
    // earlier run. It has to go before the constructor is given the path.
    QFile::remove(path);
    all.push_back(std::make_unique<Preferences>(path));
    return *all.back();
}

// Goes around ExportOptions::save, so a test can store text that save would not write.
void storeText(Preferences& prefs, const char* json) { prefs.setString(key, QString::fromUtf8(json)); }

}

TEST(ExportOptions, DefaultsWhenNothingIsStored)
{
    const ExportOptions options = ExportOptions::load(freshPreferences());
    EXPECT_EQ(options.format, ExportFormat::png);
    EXPECT_TRUE(options.retina);
    EXPECT_EQ(options.quality, 85);
    EXPECT_TRUE(options.keepTransparency);
    EXPECT_EQ(options.folder, ExportFolder::desktop);
    EXPECT_EQ(options.otherFolderPath, std::nullopt);
    EXPECT_EQ(options, ExportOptions());
}

TEST(ExportOptions, SaveAndLoadRoundTrip)
{
    Preferences& prefs = freshPreferences();
    // Each of the six values differs from its default, so a field dropped by save or by load shows
    // up in the comparison.
    const ExportOptions saved { ExportFormat::avif, false, 42.5, false, ExportFolder::other, QStringLiteral("/tmp/shots") };
    saved.save(prefs);
    EXPECT_EQ(ExportOptions::load(prefs), saved);
    // Pins the stored names and value types. A round trip alone would still pass if save and load
    // changed a name together.
    EXPECT_EQ(*prefs.jsonValue(key),
        Json::parse(R"({"format":"avif","retina":false,"quality":42.5,"keepTransparency":false,"folder":"other","otherFolderPath":"/tmp/shots"})"));

    // Saved over the earlier options under the same key, so the old path has to vanish. Without a
    // path the member is left out, not written as null.
    const ExportOptions plain { ExportFormat::svg, true, 85, true, ExportFolder::pictures, std::nullopt };
    plain.save(prefs);
    EXPECT_FALSE(prefs.jsonValue(key)->contains("otherFolderPath"));
    EXPECT_EQ(ExportOptions::load(prefs), plain);
}

TEST(ExportOptions, AnyUnreadableValueGivesTheDefaultsAsAWhole)
{
    // The readable members mostly differ from the defaults, such as jpeg and documents, so a load
    // that kept the good members and replaced only the bad one would fail.
    const char* stored[] = {
        R"({"format":"jpeg","retina":false,"keepTransparency":false,"folder":"documents"})", // no quality
        R"({"format":"jpg","retina":false,"quality":50,"keepTransparency":false,"folder":"documents"})",
        R"({"format":"jpeg","retina":"no","quality":50,"keepTransparency":false,"folder":"documents"})",
        R"({"format":"jpeg","retina":false,"quality":"50","keepTransparency":false,"folder":"documents"})",
        R"({"format":"jpeg","retina":false,"quality":50,"keepTransparency":false,"folder":"Home"})",
        R"({"format":"jpeg","retina":false,"quality":50,"keepTransparency":false,"folder":"other","otherFolderPath":7})",
        R"([1, 2])",
        R"(not json)",
    };
    for (const char* text : stored) {
        Preferences& prefs = freshPreferences();
        storeText(prefs, text);
        EXPECT_EQ(ExportOptions::load(prefs), ExportOptions()) << text;
    }
}

TEST(ExportOptions, ReadsWithAnyKeyOrderAndNullOtherFolder)
{
    Preferences& prefs = freshPreferences();
    storeText(prefs, R"({"folder":"downloads","otherFolderPath":null,"quality":10,"keepTransparency":true,"retina":true,"format":"pdf"})");
    const ExportOptions expected { ExportFormat::pdf, true, 10, true, ExportFolder::downloads, std::nullopt };
    EXPECT_EQ(ExportOptions::load(prefs), expected);
}

TEST(ExportOptions, OptionsThatCannotBeEncodedRemoveTheKey)
{
    Preferences& prefs = freshPreferences();
    // A good value goes in first; otherwise the key would be missing anyway and its removal would
    // prove nothing.
    ExportOptions().save(prefs);
    ASSERT_TRUE(prefs.contains(key));
    ExportOptions broken;
    // JSON has no number for NaN, which makes these options impossible to encode.
    broken.quality = std::nan("");
    broken.save(prefs);
    EXPECT_FALSE(prefs.contains(key));
    EXPECT_EQ(ExportOptions::load(prefs), ExportOptions());
}

TEST(ExportOptions, OtherFolderNeedsAPath)
{
    ExportOptions options;
    options.folder = ExportFolder::other;
    EXPECT_EQ(options.folderURL(), std::nullopt);
    // A path that is set but holds a null string counts as no path, just like nullopt.
    options.otherFolderPath = QString();
    EXPECT_EQ(options.folderURL(), std::nullopt);
    options.otherFolderPath = QStringLiteral("/srv/exports/");
    EXPECT_EQ(options.folderURL(), QStringLiteral("/srv/exports"));
}

TEST(ExportOptions, StandardFoldersFollowTheUserDirsSettings)
{
    const QString home = QDir::homePath();
    const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    const auto folderOf = [](ExportFolder folder) {
        ExportOptions options;
        options.folder = folder;
        return options.folderURL().value_or(QStringLiteral("(none)"));
    };

    QFile::remove(settings);
    EXPECT_EQ(folderOf(ExportFolder::desktop), home + QStringLiteral("/Desktop"));
    EXPECT_EQ(folderOf(ExportFolder::downloads), home);
    EXPECT_EQ(folderOf(ExportFolder::documents), home);
    EXPECT_EQ(folderOf(ExportFolder::pictures), home);

    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The lines cover $HOME, blanks before the name and around the equals sign, escaped quotes,
    // and a name given twice, where the later line wins: Fotos, not Bilder.
    file.write("# written by xdg-user-dirs-update\n"
               "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
               "  XDG_DOWNLOAD_DIR = \"/data/My \\\"Downloads\\\"\"\n"
               "XDG_DOCUMENTS_DIR=Documents\n" // not a form the file allows: ignored
               "XDG_PICTURES_DIR=\"$HOME/Bilder/\"\n"
               "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    // Closing flushes the buffered text, so the lookups below can read it from the disk.
    file.close();
    EXPECT_EQ(folderOf(ExportFolder::desktop), home + QStringLiteral("/Schreibtisch"));
    EXPECT_EQ(folderOf(ExportFolder::downloads), QStringLiteral("/data/My \"Downloads\""));
    EXPECT_EQ(folderOf(ExportFolder::documents), home);
    EXPECT_EQ(folderOf(ExportFolder::pictures), home + QStringLiteral("/Fotos"));
    QFile::remove(settings);
}
