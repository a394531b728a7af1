/*
 * Checks the tool catalogue, the extension bundle built from it, the launcher script inside the
 * bundle and the handing over of the bundle to the desktop assistant. The bundle is made by
 * running the real executable and is then opened with outside tools, so its format is judged by
 * programs other than the one that wrote it. The launcher runs under two shells, with small
 * recording scripts in place of the application. The install test puts desktop entries into data
 * folders and waits on the event loop for them to be noticed. It changes the process environment
 * and puts it back at its end.
 */
#include "mcp/MCPExtension.h"
#include "mcp/MCPToolCatalogue.h"
#include "platform/Paths.h"
#include "support/FakeFileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <initializer_list>
#include <sys/stat.h>

using namespace pixoranda;

namespace {

// A status of -1 stands for a program that didn't start, didn't finish in time or crashed, so no
// check for an exit code of 0 or 1 can pass by accident.
struct ProcessRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Waits for the program's end, up to a minute. Without an environment of its own the program gets
// this process's.
ProcessRun run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
    const QString& folder = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    // After a crash the exit code has no meaning, so it is replaced by -1.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
        process.readAllStandardError() };
}

// Sets the permissions explicitly, so they don't depend on the umask. By default the file is not
// executable, which the launcher test makes use of.
bool writeFile(const QString& path, const QByteArray& data, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.setPermissions(permissions);
}

// An unreadable file gives the same empty result as an empty one. Callers compare with text that
// isn't empty, so both fail there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

}

TEST(MCPToolCatalogue, NineToolsInOrderWithTheirTitlesHintsAndPreviewPointers)
{
    const Json catalogue = mcpToolCatalogue();
    // The last column tells whether the tool must carry the "_meta" pointer to the preview. For
    // the others that key has to be absent.
    struct Row { const char* name; const char* title; bool readOnly; bool destructive; bool preview; };
    const std::initializer_list<Row> rows {
        { "pixoranda_capture", "Capture", true, false, true },
        { "pixoranda_list_windows", "List windows", true, false, false },
        { "pixoranda_inspect", "Inspect elements", true, false, false },
        { "pixoranda_apply_operations", "Apply edits", false, false, true },
        { "pixoranda_preview", "Preview", true, false, true },
        { "pixoranda_export", "Export", false, true, false },
        { "pixoranda_recent_images", "Recent images", true, false, false },
        { "pixoranda_open_image", "Open image", true, false, true },
        { "pixoranda_status", "Status", true, false, false },
    };
    // ASSERT, because the loop indexes the catalogue by position and must not run past its end.
    ASSERT_EQ(catalogue.size(), rows.size());
    std::size_t i = 0;
    for (const Row& row : rows) {
        const Json& tool = catalogue[i++];
        EXPECT_EQ(tool["name"], row.name);
        EXPECT_EQ(tool["title"], row.title);
        // The title stands in two places in each tool, and both have to agree.
        EXPECT_EQ(tool["annotations"]["title"], row.title);
        EXPECT_EQ(tool["annotations"]["readOnlyHint"], row.readOnly) << row.name;
        EXPECT_EQ(tool["annotations"]["destructiveHint"], row.destructive) << row.name;
        EXPECT_EQ(tool["annotations"]["openWorldHint"], false) << row.name;
        EXPECT_EQ(tool.contains("_meta"), row.preview) << row.name;
        if (row.preview) {
            // The same address is given under a flat key and, on the next line, under a nested
            // one. Both must change together.
            EXPECT_EQ(tool["_meta"]["ui/resourceUri"], "ui://pixoranda/preview-v5");
            EXPECT_EQ(tool["_meta"]["ui"]["resourceUri"], "ui://pixoranda/preview-v5");
            EXPECT_EQ(tool["_meta"]["ui"]["visibility"], Json::array({ "model", "app" }));
        }
    }
}

TEST(MCPExtension, VersionFallsBackWhenTheBuildHasNone)
{
    // A missing version and an empty one are treated alike.
    EXPECT_EQ(extensionVersion(nullptr), "0.1.0");
    EXPECT_EQ(extensionVersion(""), "0.1.0");
    EXPECT_EQ(extensionVersion("2.4.1"), "2.4.1");
}

TEST(MCPExtension, ManifestNamesTheIconOnlyWithTheFile)
{
    // With the icon there are 14 keys and without it 13, so the icon is the one key that depends
    // on the file.
    EXPECT_EQ(extensionManifest(true).size(), 14u);
    EXPECT_EQ(extensionManifest(true)["icon"], "icon.png");
    EXPECT_FALSE(extensionManifest(false).contains("icon"));
    EXPECT_EQ(extensionManifest(false).size(), 13u);
}

TEST(MCPExtensionBundle, MakeMcpbWritesThreeFileEntriesThatTheFormatsToolUnpacksAndValidates)
{
    QTemporaryDir scratch;
    // Neither "made" nor "here" exists yet, so the command has to create the whole path.
    const QString folder = scratch.path() + QStringLiteral("/made/here");
    // The second pass finds a bundle already in place and must succeed as the first did.
    for (int pass = 0; pass < 2; ++pass) {
        const ProcessRun made = run(QStringLiteral(PIXORANDA_EXECUTABLE), { QStringLiteral("--make-mcpb"), folder });
        ASSERT_EQ(made.status, 0) << made.err.constData();
        // The output is exactly the bundle's path and a line break, so a script can use it as it
        // is.
        EXPECT_EQ(made.out, (folder + QStringLiteral("/Pixoranda.mcpb\n")).toUtf8());
    }
    // The second build replaced the first and left nothing beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList { QStringLiteral("Pixoranda.mcpb") });
    const QString bundle = folder + QStringLiteral("/Pixoranda.mcpb");

    const ProcessRun listing = run(QStringLiteral("zipinfo"), { QStringLiteral("-v"), bundle });
    ASSERT_EQ(listing.status, 0) << listing.err.constData();
    const QString text = QString::fromUtf8(listing.out);
    EXPECT_EQ(text.count(QStringLiteral("Central directory entry #")), 3) << text.toStdString();
    // All three entries report an extra field of zero bytes.
    EXPECT_EQ(text.count(QStringLiteral("length of extra field:                          0 bytes")), 3) << text.toStdString();
    // The lines counted above contain this phrase too, so a total of three means that the listing
    // mentions no other extra field.
    EXPECT_EQ(text.count(QStringLiteral("extra field")), 3) << text.toStdString();
    const ProcessRun names = run(QStringLiteral("zipinfo"), { bundle });
    const QString short_ = QString::fromUtf8(names.out);
    // The launcher needs its executable bits inside the archive, or the unpacked copy couldn't be
    // started.
    for (const char* line : { "-rw-r--r--.*manifest.json", "-rwxr-xr-x.*server/pixoranda-mcp", "-rw-r--r--.*icon.png" })
        EXPECT_TRUE(short_.contains(QRegularExpression(QString::fromLatin1(line)))) << line << "\n" << short_.toStdString();

    const QString mcpb = QStringLiteral(PIXORANDA_MCPB_TOOL);
    ASSERT_TRUE(QFileInfo(mcpb).isExecutable()) << "npm ci in tests/mcp/mcpb (./test does it)";
    const QString unpacked = scratch.path() + QStringLiteral("/unpacked");
    const ProcessRun unpack = run(mcpb, { QStringLiteral("unpack"), bundle, unpacked });
    ASSERT_EQ(unpack.status, 0) << unpack.out.constData() << unpack.err.constData();
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(unpacked + QStringLiteral("/server/pixoranda-mcp")).constData(), &info), 0);
    // The mask drops the file type bits. Reading the mode from the disk shows that the permissions
    // survive unpacking, not just that the archive lists them.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    const ProcessRun validate = run(mcpb, { QStringLiteral("validate"), unpacked + QStringLiteral("/manifest.json") });
    EXPECT_EQ(validate.status, 0) << validate.out.constData() << validate.err.constData();

    const QByteArray manifestText = readFile(unpacked + QStringLiteral("/manifest.json"));
    // Looks at the raw text, because the placeholder must reach the file unexpanded: whoever
    // installs the bundle fills in the folder.
    EXPECT_TRUE(manifestText.contains("\"command\": \"${__dirname}/server/pixoranda-mcp\"")) << manifestText.constData();
    const Json manifest = Json::parse(manifestText.toStdString());
    EXPECT_EQ(manifest, extensionManifest(true));
    ASSERT_EQ(manifest["tools"].size(), 9u);
    // In the manifest a tool's description is its title from the catalogue.
    EXPECT_EQ(manifest["tools"][0], (Json { { "name", "pixoranda_capture" }, { "description", "Capture" } }));
    EXPECT_EQ(manifest["tools"][8], (Json { { "name", "pixoranda_status" }, { "description", "Status" } }));
    EXPECT_TRUE(readFile(unpacked + QStringLiteral("/icon.png")).startsWith("\x89PNG"));
    // The launcher carries the path of the executable that made the bundle, which here is the one
    // run above.
    EXPECT_TRUE(readFile(unpacked + QStringLiteral("/server/pixoranda-mcp"))
                    .contains(("DEFAULT_APP='" + QString::fromUtf8(PIXORANDA_EXECUTABLE) + "'").toUtf8()));
}

TEST(MCPExtensionBundle, AFolderThatCannotBeMadeIsReported)
{
    // /dev/null is a device and not a folder, so nothing can be created below it, whatever rights
    // the test runs with.
    const auto failed = buildClaudeExtension(QStringLiteral("/dev/null/extension"));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().contains(QStringLiteral("/dev/null/extension"))) << failed.error().toStdString();
}

TEST(MCPExtensionLauncher, RunsExactlyTheExecutableItNamesWithRelayMode)
{
    QTemporaryDir scratch;
    const QString root = scratch.path();
    const QString record = root + QStringLiteral("/record");
    // This file appears if a shell ever runs the command hidden in the folder name below, so it
    // must never exist.
    const QString marker = root + QStringLiteral("/ran");
    // Stands in for the application: writes the path it ran as and its arguments.
    const QByteArray recorder = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record.toUtf8() + "'\n";
    // Has a double quote, a variable, both forms of command substitution, a single quote, a brace
    // and a backslash, all of which a shell may treat specially. The marker's slashes make it a
    // chain of nested folders, which is why mkpath is used.
    const QString odd = QStringLiteral("dir with space \" $HOME $(touch ") + marker + QStringLiteral(") `touch ") + marker
        + QStringLiteral("` it's } \\ end");
    ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + odd));
    const QString app = root + QLatin1Char('/') + odd + QStringLiteral("/pixoranda");
    ASSERT_TRUE(writeFile(app, recorder, executable));
    const QString other = root + QStringLiteral("/other/pixoranda");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/other")));
    ASSERT_TRUE(writeFile(other, recorder, executable));
    const QString onPath = root + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(onPath));
    ASSERT_TRUE(writeFile(onPath + QStringLiteral("/pixoranda"), recorder, executable));
    // Written with the default permissions, so it exists but can't be run.
    const QString notExecutable = root + QStringLiteral("/plain");
    ASSERT_TRUE(writeFile(notExecutable, recorder));

    // An empty expected path means that the launcher must give up with its message. Otherwise it
    // is the path the recorder must have run as.
    struct Case { const char* name; QString written; QString environmentApp; bool copyOnPath; QString expected; };
    const QString gone = root + QStringLiteral("/moved away/pixoranda");
    for (const QString& shell : { QStringLiteral("/bin/dash"), QStringLiteral("/bin/bash") }) {
        // The environment variable comes before the written path, and the copy on PATH comes last.
        // The folder row matters because a folder usually has its execute bit set, so testing that
        // bit alone would accept it.
        for (const auto& [name, written, environmentApp, copyOnPath, expected] : std::initializer_list<Case> {
                 { "the path written", app, {}, true, app },
                 { "PIXORANDA_APP wins", app, other, true, other },
                 { "moved away: the copy on PATH", gone, {}, true, onPath + QStringLiteral("/pixoranda") },
                 { "not executable: the copy on PATH", notExecutable, {}, true, onPath + QStringLiteral("/pixoranda") },
                 { "a folder is no executable", root, {}, true, onPath + QStringLiteral("/pixoranda") },
                 { "none anywhere", gone, {}, false, {} },
                 { "PIXORANDA_APP naming nothing, none anywhere", gone, gone, false, {} },
             }) {
            const std::string row = shell.toStdString() + ": " + name;
            // Without this, the record of the row before could satisfy the check of a launcher
            // that started nothing.
            QFile::remove(record);
            const auto script = extensionLauncherScript(written);
            ASSERT_TRUE(script) << row;
            EXPECT_FALSE(script->endsWith('\n')) << row;
            const QString scriptPath = root + QStringLiteral("/pixoranda-mcp");
            ASSERT_TRUE(writeFile(scriptPath, *script, executable));
            // Starts out empty, so a PIXORANDA_APP set for the test run itself can't reach the
            // launcher.
            QProcessEnvironment environment;
            environment.insert(QStringLiteral("HOME"), root);
            // The system folders stay on the path for the tools a script may need. The rows that
            // expect nothing rely on there being no pixoranda in them.
            environment.insert(QStringLiteral("PATH"), (copyOnPath ? onPath + QLatin1Char(':') : QString()) + QStringLiteral("/usr/bin:/bin"));
            if (!environmentApp.isEmpty())
                environment.insert(QStringLiteral("PIXORANDA_APP"), environmentApp);
            // The shell gets the script as its argument, so the script's first line doesn't choose
            // the interpreter and both shells are really tried.
            const ProcessRun launched = run(shell, { scriptPath }, environment);
            if (expected.isEmpty()) {
                EXPECT_EQ(launched.status, 1) << row;
                // The message goes to the error output, as the standard output is the channel of
                // the protocol and must stay empty.
                EXPECT_EQ(launched.err, "Pixoranda isn't installed. Install Pixoranda, open it once, then restart Claude.\n") << row;
                EXPECT_TRUE(launched.out.isEmpty()) << row;
                EXPECT_FALSE(QFile::exists(record)) << row;
            } else {
                EXPECT_EQ(launched.status, 0) << row << launched.err.constData();
                // The first line is the path the recorder ran as, the second its one argument. Any
                // further argument would add a line and fail the comparison.
                EXPECT_EQ(readFile(record), (expected + QStringLiteral("\n--mcp\n")).toUtf8()) << row;
            }
            EXPECT_FALSE(QFile::exists(marker)) << row;
        }
    }
}

TEST(MCPExtensionLauncher, APathWithALineBreakIsRefused)
{
    // A line feed, a carriage return and a null character, one per path: none gives a script.
    for (const QString& path : { QStringLiteral("/opt/a\nb/pixoranda"), QStringLiteral("/opt/a\rb"), QStringLiteral("/opt/a") + QChar(0) + QStringLiteral("b") })
        EXPECT_FALSE(extensionLauncherScript(path));
}

namespace {

void setEnvironment(const char* name, const QString& value) { qputenv(name, value.toLocal8Bit()); }

// Lets the event loop turn until the condition holds or ten seconds are over. It reports no
// failure on its own, so each caller checks the outcome afterwards.
void waitFor(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}


}

TEST(MCPExtensionInstall, HandsTheBundleToTheAssistantsDesktopEntryElseShowsIt)
{
    QTemporaryDir scratch;
    const QString root = scratch.path();
    // Kept as bytes, because a null value means that the variable was unset, which the end of the
    // test tells apart from an empty one.
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    // Replaces the system's data folders, so an assistant really installed on this machine isn't
    // found.
    setEnvironment("XDG_DATA_DIRS", root + QStringLiteral("/system"));
    // Relies on XDG_DATA_HOME already pointing to a folder that the tests may write to.
    const QString userEntries = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/applications");
    const QString systemEntries = root + QStringLiteral("/system/applications");
    ASSERT_TRUE(QDir().mkpath(userEntries));
    ASSERT_TRUE(QDir().mkpath(systemEntries));
    const QString bundle = Paths::cacheFolder() + QStringLiteral("/Pixoranda.mcpb");

    // Checked before any entry is written, so the later change is known to come from the entry.
    EXPECT_FALSE(isClaudeDesktopInstalled());

    // The entry's command records its arguments.
    const QString record = root + QStringLiteral("/record");
    // The space in the name requires the quotes in the entry's Exec line to be understood.
    const QString assistant = root + QStringLiteral("/the assistant");
    ASSERT_TRUE(writeFile(assistant, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n", executable));
    // The second Exec line belongs to an action of the entry and must not be taken for the entry's
    // own command.
    ASSERT_TRUE(writeFile(systemEntries + QStringLiteral("/claude-desktop.desktop"),
        "[Desktop Entry]\nType=Application\nName=Assistant\nExec=\"" + assistant.toUtf8() + "\" --open %u\n[Desktop Action x]\nExec=nothing\n"));
    // GIO learns of new entries from its file monitors, which report through the event loop.
    waitFor([] { return isClaudeDesktopInstalled(); });
    EXPECT_TRUE(isClaudeDesktopInstalled());
    ASSERT_TRUE(installClaudeExtension());
    // The shell creates the file before printf fills it, so existence alone isn't enough. The line
    // break at the end shows that the text has arrived.
    waitFor([&] { return QFile::exists(record) && readFile(record).endsWith('\n'); });
    // GIO hands a local file to %u as its path.
    EXPECT_EQ(readFile(record), ("--open\n" + bundle + "\n").toUtf8());
    EXPECT_TRUE(QFile::exists(bundle));

    // A hidden copy of the entry in the user's folder (as menu editors write it) removes the system's.
    ASSERT_TRUE(writeFile(userEntries + QStringLiteral("/claude-desktop.desktop"),
        "[Desktop Entry]\nType=Application\nName=Assistant\nExec=\"" + assistant.toUtf8() + "\" %u\nHidden=true\n"));
    waitFor([] { return !isClaudeDesktopInstalled(); });
    EXPECT_FALSE(isClaudeDesktopInstalled());

    // With no session bus there is nobody to register the fake file manager with, and this part is
    // left out.
    if (QDBusConnection::sessionBus().isConnected()) {
        // The fake gets a connection of its own, so it can be dropped by name below without
        // touching the one the application uses.
        QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager-install"));
        test::FakeFileManager manager;
        // The object is registered before the service name, so a call that arrives as soon as the
        // name is taken finds it there.
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        ASSERT_TRUE(installClaudeExtension());
        // The fake lives on this thread, so its slot can run just while the events are being
        // processed here.
        waitFor([&] { return !manager.shown.isEmpty(); });
        // With the entry hidden, the same install call shows the bundle in its folder instead of
        // opening it.
        EXPECT_EQ(manager.shown, QStringList { QUrl::fromLocalFile(bundle).toString() });
        service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager-install"));
    }
    // The user's entry lies outside the scratch folder and would otherwise stay for later tests.
    // The system's entry goes with the scratch folder.
    QFile::remove(userEntries + QStringLiteral("/claude-desktop.desktop"));
    if (savedDirs.isNull())
        qunsetenv("XDG_DATA_DIRS");
    else
        qputenv("XDG_DATA_DIRS", savedDirs);
}
