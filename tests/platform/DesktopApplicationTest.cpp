/*
 * Writes desktop entry files into test folders and checks what DesktopApplication::find makes of
 * them: which fields it reads, which entries it treats as absent, and which id and folder win.
 * EntryFolders prepares both folders and a program for the Exec lines, so a test that looks up
 * entries creates one first. The last test needs no files and checks how the program is cut out of
 * an Exec line.
 */
#include "platform/DesktopApplication.h"
#include "platform/DesktopEntryFile.h"
#include "support/ProcessThreads.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// The user's and the system's entry folders inside the test's home, the system's as the only
// folder of $XDG_DATA_DIRS.
struct EntryFolders {
    // Read from the environment as it stands, so XDG_DATA_HOME must already point into the test's
    // home: the constructor deletes this folder with all it holds.
    QString user = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QString system = test::temporaryHome() + QStringLiteral("/system-data/applications");
    // The space makes the Exec line depend on its quotes: without them the program's path would
    // end at "the".
    QString tool = test::temporaryHome() + QStringLiteral("/the tool");

    // Both folders start empty, so no entry of an earlier test is found. Nothing here sets the
    // variable back when the object ends.
    EntryFolders()
    {
        // Names the parent of the "applications" folder. As it replaces the whole list, entries
        // installed on the machine can't turn up in the results.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(test::temporaryHome() + QStringLiteral("/system-data")));
        QDir(user).removeRecursively();
        QDir(system).removeRecursively();
        QDir().mkpath(user);
        QDir().mkpath(system);
        QFile program(tool);
        if (program.open(QIODevice::WriteOnly))
            program.write("#!/bin/sh\n");
        program.close();
        // A newly written file has no execute permission, and the tool has to count as a program
        // that can be run.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Makes missing folders on the way, so an entry may lie in a subfolder. An existing file is
    // replaced, which lets a test change an entry in place.
    static void write(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    // Adds quotes but no escapes, so the path itself must hold no quote or backslash.
    QByteArray quotedTool() const { return "\"" + QFile::encodeName(tool) + "\""; }
};

}

// What is found of each entry, and which entries count as not there at all.
TEST(DesktopApplication, ReadsTheEntryAsTheDesktopDoes)
{
    struct Case {
        const char* name;
        QByteArray entry;
        std::optional<DesktopApplication> found;
    };
    EntryFolders folders;
    const QByteArray exec = "Exec=" + folders.quotedTool() + " --open %U\n";
    // In the file the translated name is Hel\sfer, where \s stands for a space, so "Hel fer" is
    // expected. A comment ahead of the [Desktop Entry] group does no harm, but another group there
    // makes the entry count as absent. The name in a later group must not replace "Helper".
    const Case cases[] = {
        { "an application", "# made by hand\n[Desktop Entry]\nType=Application\nName=Helper\nIcon=helper-icon\n" + exec + "[Desktop Action new]\nName=Other\n",
            DesktopApplication { QStringLiteral("helper.desktop"), QStringLiteral("helper-icon"), QStringLiteral("Helper"), true } },
        { "escapes and a translation", "[Desktop Entry]\nType=Application\nName=Helper\nName[de]=Hel\\sfer\nExec=" + folders.quotedTool() + "\n",
            DesktopApplication { QStringLiteral("helper.desktop"), {}, QStringLiteral("Hel fer"), false } },
        { "a program found on the path", "[Desktop Entry]\nType=Application\nName=Shell\nExec=sh -c true %f\n",
            DesktopApplication { QStringLiteral("helper.desktop"), {}, QStringLiteral("Shell"), true } },
        { "a link, not an application", "[Desktop Entry]\nType=Link\nName=Helper\nURL=https://example.com\n", std::nullopt },
        { "hidden", "[Desktop Entry]\nType=Application\nName=Helper\nHidden=true\n" + exec, std::nullopt },
        { "its program is missing", "[Desktop Entry]\nType=Application\nName=Helper\nExec=/nowhere/helper %U\n", std::nullopt },
        { "its TryExec program is missing", "[Desktop Entry]\nType=Application\nName=Helper\nTryExec=no-such-helper-program\n" + exec, std::nullopt },
        { "another group first", "[Desktop Action new]\nName=Other\n[Desktop Entry]\nType=Application\nName=Helper\n" + exec, std::nullopt },
        { "not a desktop entry", "\x89PNG\r\n", std::nullopt },
    };
    // The only translation in the table is Name[de], which a lookup starting from de_AT has to
    // reach; the other entries keep their plain name.
    qputenv("LANGUAGE", "de_AT:de");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryFolders::write(folders.system + QStringLiteral("/helper.desktop"), c.entry);
        const std::optional<DesktopApplication> found = DesktopApplication::find({ QStringLiteral("helper.desktop") });
        // Stops at a mismatch, because the lines below read the fields of both values.
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->desktopId, c.found->desktopId);
        EXPECT_EQ(found->iconName, c.found->iconName);
        EXPECT_EQ(found->name, c.found->name);
        EXPECT_EQ(found->acceptsFiles, c.found->acceptsFiles);
    }
    qunsetenv("LANGUAGE");
}

// The user's entry hides the system's of the same id, a hidden one included; the first id that
// names an entry wins; a dash of an id may stand for a subfolder. Reading entries leaves no thread.
TEST(DesktopApplication, FindsTheFirstIdInTheFirstFolderThatHasIt)
{
    EntryFolders folders;
    const QByteArray exec = "Exec=" + folders.quotedTool() + "\n";
    EntryFolders::write(folders.system + QStringLiteral("/one.desktop"), "[Desktop Entry]\nType=Application\nName=System one\n" + exec);
    EntryFolders::write(folders.system + QStringLiteral("/two.desktop"), "[Desktop Entry]\nType=Application\nName=System two\n" + exec);
    EntryFolders::write(folders.system + QStringLiteral("/vendor/three.desktop"), "[Desktop Entry]\nType=Application\nName=Vendor three\n" + exec);
    const auto nameFound = [](const QStringList& ids) {
        const std::optional<DesktopApplication> found = DesktopApplication::find(ids);
        return found ? found->name : QStringLiteral("none");
    };
    // The order of the ids decides: the missing one is passed over, and two.desktop comes before
    // one.desktop, though both exist.
    EXPECT_EQ(nameFound({ QStringLiteral("missing.desktop"), QStringLiteral("two.desktop"), QStringLiteral("one.desktop") }), QStringLiteral("System two"));
    EXPECT_EQ(nameFound({ QStringLiteral("vendor-three.desktop") }), QStringLiteral("Vendor three"));

    EntryFolders::write(folders.user + QStringLiteral("/one.desktop"), "[Desktop Entry]\nType=Application\nName=User one\n" + exec);
    EXPECT_EQ(nameFound({ QStringLiteral("one.desktop") }), QStringLiteral("User one"));
    // The hidden entry doesn't uncover the system's one.desktop; the search goes on with the next
    // id.
    EntryFolders::write(folders.user + QStringLiteral("/one.desktop"), "[Desktop Entry]\nType=Application\nName=User one\nHidden=true\n" + exec);
    EXPECT_EQ(nameFound({ QStringLiteral("one.desktop"), QStringLiteral("two.desktop") }), QStringLiteral("System two"));
    EXPECT_EQ(nameFound({ QStringLiteral("../one.desktop"), QStringLiteral("") }), QStringLiteral("none"));

    // GLib calls its worker thread "gmain", so a count of zero shows that the lookups left none
    // running.
    EXPECT_EQ(test::threadsNamed("gmain"), 0);
}

TEST(DesktopEntryFile, TheProgramIsTheExecLinesFirstWord)
{
    const std::pair<const char*, const char*> cases[] = {
        { "helper %U", "helper" },
        { "  /usr/bin/helper --new-window", "/usr/bin/helper" },
        { "\"/opt/the tool/run\" %f", "/opt/the tool/run" },
        { "'/opt/single quoted' %f", "/opt/single quoted" },
        { "/opt/back\\ slashed %u", "/opt/back slashed" },
        { "\"/opt/say \\\"hi\\\"\"", "/opt/say \"hi\"" },
        { "", "" },
    };
    for (const auto& [exec, program] : cases)
        EXPECT_EQ(DesktopEntryFile::program(QString::fromUtf8(exec)), QString::fromUtf8(program)) << exec;
}
