/*
 * Runs the server's export, open-image and recent-images tools from end to end: a tool name and
 * JSON arguments go in, the answer comes back through a callback, and the disk is then compared
 * with what the answer claims. The fixture holds a store, a server on that store and one stored
 * capture that the exports draw on. A successful answer carries its facts as JSON text in the
 * first content item, while a refusal has a plain sentence there, so an error has to be ruled out
 * before parsing. One test swaps the calls beneath atomic writes and must put them back.
 */
#include "mcp/MCPServer.h"
#include "platform/AtomicFile.h"
#include "support/FakeCaptureServices.h"
#include "support/ImageMagick.h"
#include "support/UserFolders.h"

#include <QImage>
#include <QUrl>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pixoranda;

namespace {

// The file tools on a server of their own, in a home whose folders the test set up.
class FileTools : public test::UserFolders {
protected:
    // The tests reach the tools by name, so the routes are set up before any call. The capture's
    // id is kept for `exported`, which adds it to the arguments.
    void SetUp() override
    {
        UserFolders::SetUp();
        server.routeBuiltInTools();
        shotID = store.create(test::fakeCapture(400, 300)).id; // two pixels per point
    }
    // The callback writes to a local by reference, so the answer has to arrive before
    // `dispatchTool` returns. If none came, the expectation fails and an empty object lets the
    // test go on without reading an empty optional.
    Json call(const std::string& tool, const Json& arguments)
    {
        std::optional<Json> answer;
        server.dispatchTool(tool, arguments, [&](Json result) { answer = std::move(result); });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(Json::object());
    }
    // An absent or false `isError` gives "", so comparing with "" is how the tests state success.
    static std::string errorOf(const Json& result) { return result.value("isError", false) ? result["content"][0]["text"].get<std::string>() : ""; }
    // Parsing throws on a refusal, whose text is a sentence and not JSON.
    static Json facts(const Json& result) { return Json::parse(result["content"][0]["text"].get<std::string>()); }
    // Takes its arguments by value because it adds the shot's id to them; the caller's table row
    // stays as written and can be printed on failure.
    Json exported(Json arguments)
    {
        arguments["shot_id"] = shotID;
        return call("pixoranda_export", arguments);
    }
    // A file that can't be opened reads as empty bytes, so a check for expected contents fails on
    // a missing file too.
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Sets access and modification time alike, to whole seconds. With AT_SYMLINK_NOFOLLOW a link
    // would get the time itself and its target would keep its own. A failed ASSERT leaves this
    // helper, not the test that called it.
    static void touch(const QString& path, qint64 seconds)
    {
        const timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
    }
    // Encodes as PNG whatever the path's extension is; the width of 40 is what the open-image test
    // expects back.
    static void writePicture(const QString& path)
    {
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(path, "PNG"));
    }

    // Declared before the server, which is built on it: members are made in this order and
    // destroyed in reverse, so the store outlives the server.
    MCPSessionStore store;
    MCPServer server { store };
    std::string shotID;
};

}

TEST_F(FileTools, ExportNamesFoldersAndFilesAsAsked)
{
    struct Case { Json arguments; QString file; };
    // Slashes and colons in a filename become dashes, and what follows its last dot gives way to
    // the format's extension: "q3.final" becomes "q3.png". The ".png" row ends at the same
    // Screenshot.png as the row before it, hence its `overwrite`. The "x" rows differ in extension
    // or folder and so don't meet. Empty and "." parts of a subfolder drop out, turning
    // "a//./b/c/" into a/b/c.
    for (const auto& [arguments, file] : std::initializer_list<Case> {
             { Json { { "filename", "report.png" } }, "/Desktop/report.png" },
             { Json { { "filename", "a/b:c" } }, "/Desktop/a-b-c.png" },
             { Json { { "filename", "q3.final" } }, "/Desktop/q3.png" },
             { Json { { "filename", "" } }, "/Desktop/Screenshot.png" },
             { Json { { "filename", ".png" }, { "overwrite", true } }, "/Desktop/Screenshot.png" },
             { Json { { "filename", "x" }, { "format", "JPG" } }, "/Desktop/x.jpg" },
             { Json { { "filename", "x" }, { "format", "webp" }, { "folder", "pictures" } }, "/Pictures/x.webp" },
             { Json { { "filename", "x" }, { "subfolder", "a//./b/c/" }, { "folder", "documents" } }, "/Documents/a/b/c/x.png" },
         }) {
        const Json result = exported(arguments);
        // Stops the test here on a refusal, since `facts` below would throw on its text.
        ASSERT_EQ(errorOf(result), "") << arguments;
        const Json reply = facts(result);
        EXPECT_EQ(reply["path"], (home + file).toStdString()) << arguments;
        EXPECT_TRUE(QFileInfo(home + file).isFile()) << arguments;
        EXPECT_EQ(reply["bytes"], QFileInfo(home + file).size());
        // Compared after decoding, so the check doesn't depend on how the URL escapes the path.
        EXPECT_EQ(QUrl(QString::fromStdString(reply["url"])).toLocalFile(), home + file);
        const Json& link = result["content"][1];
        EXPECT_EQ(link["type"], "resource_link");
        EXPECT_EQ(link["uri"], reply["url"]);
        EXPECT_EQ(link["name"], QFileInfo(file).fileName().toStdString());
    }
    // The short spelling "jpg" is accepted but reported as "jpeg".
    const Json jpeg = exported(Json { { "filename", "y" }, { "format", "jpg" } });
    EXPECT_EQ(facts(jpeg)["format"], "jpeg");
    EXPECT_EQ(jpeg["content"][1]["mimeType"], "image/jpeg");
    EXPECT_EQ(exported(Json { { "filename", "y" }, { "format", "svg" } })["content"][1]["mimeType"], "image/svg+xml");
    EXPECT_EQ(exported(Json { { "filename", "y" }, { "format", "pdf" } })["content"][1]["mimeType"], "application/pdf");

    // Without a name, the default name loses what follows its last dot (the seconds).
    const std::string path = facts(exported(Json::object()))["path"];
    EXPECT_EQ(path.substr(0, (home + "/Desktop/Screenshot ").size()), (home + "/Desktop/Screenshot ").toStdString());
    // `completeBaseName` takes off just the extension. A base ending in 10.42 has the one dot
    // wanted; one ending in 10.42.07 would have two and fail.
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).completeBaseName().count(u'.'), 1) << path;
}

TEST_F(FileTools, ExportRefusesWhatItMustNot)
{
    // Puts a link inside Desktop that leads out of the home, for the two "away" rows below.
    link(outside, home + QStringLiteral("/Desktop/away"));
    // The NUL is appended because a C string literal passed alone would end at it. `toStdString`
    // keeps the full length, so the tool receives three bytes.
    QByteArray nul("a");
    nul.append('\0').append("b");
    struct Case { Json arguments; std::string error; };
    const std::string subfolder = "subfolder: a plain folder name inside the folder.";
    // Folder names are matched by exact case, unlike formats, where "JPG" passes. "/" is refused
    // because no folder name is left in it, and a leading dot is refused at any depth tried here,
    // first part or second. "away/deeper" shows that a link counts even when it is a parent of the
    // folder asked for.
    for (const auto& [arguments, error] : std::initializer_list<Case> {
             { Json { { "revision_id", "r9" } }, "No such revision." },
             { Json { { "format", "bogus" } }, "format: png, jpeg, heic, avif, gif, tiff, bmp, pdf or svg." },
             { Json { { "folder", "Desktop" } }, "folder: desktop, downloads, pictures or documents." },
             { Json { { "folder", "home" } }, "folder: desktop, downloads, pictures or documents." },
             { Json { { "subfolder", "a/../b" } }, subfolder },
             { Json { { "subfolder", "/" } }, subfolder },
             { Json { { "subfolder", ".config" } }, subfolder },
             { Json { { "subfolder", "a/.ssh" } }, subfolder },
             { Json { { "subfolder", "a\tb" } }, subfolder },
             { Json { { "subfolder", nul.toStdString() } }, subfolder },
             { Json { { "subfolder", "away" } }, "That location isn't allowed." },
             { Json { { "subfolder", "away/deeper" } }, "That location isn't allowed." },
         }) {
        EXPECT_EQ(errorOf(exported(arguments)), error) << arguments;
    }
    EXPECT_TRUE(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).contains(u"secret.png"_qs));
    // Together with the line above, a count of one means that secret.png is still the sole entry
    // listed.
    EXPECT_EQ(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1) << "nothing written outside";

    // A base folder that is itself a link is where the user keeps the folder: allowed.
    QDir(home).rename(QStringLiteral("Pictures"), QStringLiteral("Pictures-real"));
    // The same kind of link as "away", but standing for the base folder itself and not for
    // something below it, which is what makes the difference.
    link(home + QStringLiteral("/Pictures-real"), home + QStringLiteral("/Pictures"));
    EXPECT_EQ(errorOf(exported(Json { { "folder", "pictures" }, { "filename", "linked" } })), "");
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/Pictures-real/linked.png")).isFile());
    // A missing base folder is made.
    QDir(home + QStringLiteral("/Documents")).removeRecursively();
    EXPECT_EQ(errorOf(exported(Json { { "folder", "documents" }, { "filename", "fresh" } })), "");
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/Documents/fresh.png")).isFile());
}

TEST_F(FileTools, ExportReplacesOnlyWhenToldAndOnlyFiles)
{
    const QString path = home + QStringLiteral("/Desktop/same.png");
    ASSERT_EQ(errorOf(exported(Json { { "filename", "same" } })), "");
    // Recognisable bytes take the place of the exported picture, so that any replacement by the
    // refused calls would show.
    write(path, "old bytes");
    // Permission has to be the JSON boolean true: the string "true" and the number 1 are refused
    // just as false is.
    for (const Json& overwrite : { Json(false), Json("true"), Json(1) })
        EXPECT_EQ(errorOf(exported(Json { { "filename", "same" }, { "overwrite", overwrite } })),
            path.toStdString() + " already exists. Ask the user before replacing it; then call again with \"overwrite\": true, or choose another filename.")
            << overwrite;
    EXPECT_EQ(contents(path), "old bytes");
    EXPECT_EQ(errorOf(exported(Json { { "filename", "same" }, { "overwrite", true } })), "");
    EXPECT_TRUE(contents(path).startsWith("\x89PNG"));
    // A directory now holds the target name. Even `overwrite` doesn't reach it, and the error
    // differs from the "already exists" one because asking the user wouldn't help.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Desktop/folder.png")));
    EXPECT_EQ(errorOf(exported(Json { { "filename", "folder" }, { "overwrite", true } })), "That location isn't allowed.");
    // The names looked for start with a dot, so without QDir::Hidden the list would leave them out
    // and the check would pass for nothing.
    EXPECT_TRUE(QDir(home + QStringLiteral("/Desktop")).entryList(QDir::Hidden | QDir::Files).filter(u".pixoranda-export-"_qs).isEmpty());
    for (const QString& name : QDir(home + QStringLiteral("/Desktop")).entryList(QDir::Hidden | QDir::Files))
        EXPECT_FALSE(AtomicFile::isTemporaryName(name)) << name.toStdString();
}

namespace {

// A folder on NFS, CIFS or FUSE: no unnamed files, and RENAME_NOREPLACE refused. Another program
// may create the file between the tool's check and its write; `intruder` names it.
QString intruder;

// The caller learns the reason from errno, so it is set along with the -1.
int refuseUnnamedFiles(int, mode_t)
{
    errno = EOPNOTSUPP;
    return -1;
}

// EINVAL is how Linux reports a rename flag that the file system doesn't support. The intruder's
// file is made before the failure is returned, so whatever the writer tries next meets a file that
// wasn't there at the tool's own check. With `intruder` empty this is a plain refusal.
int refuseTheFlagAfterAnIntruder(int, const char*, int, const char*)
{
    if (!intruder.isEmpty()) {
        QFile file(intruder);
        if (file.open(QIODevice::WriteOnly))
            file.write("the other program's bytes");
    }
    errno = EINVAL;
    return -1;
}

}

TEST_F(FileTools, ExportWithoutOverwriteWorksWhereTheNoReplaceRenameIsRefused)
{
    // The setter hands back the calls it replaces. They are kept to be restored below; the checks
    // in between are EXPECTs, which don't leave the test early and skip that.
    const AtomicFile::FileSystemCalls saved = AtomicFile::setFileSystemCalls({ refuseUnnamedFiles, refuseTheFlagAfterAnIntruder });
    const QString desktop = home + QStringLiteral("/Desktop");
    intruder.clear();
    EXPECT_EQ(errorOf(exported(Json { { "filename", "nfs" } })), "");
    EXPECT_TRUE(contents(desktop + QStringLiteral("/nfs.png")).startsWith("\x89PNG"));

    // raced.png doesn't exist when the export starts. It appears inside the refused rename, so the
    // refusal has to come from the write step.
    intruder = desktop + QStringLiteral("/raced.png");
    EXPECT_EQ(errorOf(exported(Json { { "filename", "raced" } })),
        intruder.toStdString() + " already exists. Ask the user before replacing it; then call again with \"overwrite\": true, or choose another filename.");
    EXPECT_EQ(contents(intruder), "the other program's bytes");
    intruder.clear();
    AtomicFile::setFileSystemCalls(saved);
    // The whole listing is compared, hidden files included, so a temporary file left by either
    // export would fail it.
    EXPECT_EQ(QDir(desktop).entryList(QDir::Hidden | QDir::Files), (QStringList { QStringLiteral("nfs.png"), QStringLiteral("raced.png") }));
}

TEST_F(FileTools, ExportSizesAndQuality)
{
    // Leaving out `retina` gives the full pixel size; false gives half, one pixel per point.
    // `lround` takes halves away from zero, so 401 pixels would become 201.
    const Json retina = facts(exported(Json { { "filename", "retina" } }));
    const Json plain = facts(exported(Json { { "filename", "plain" }, { "retina", false } }));
    EXPECT_EQ(plain["width"], std::lround(retina["width"].get<double>() / 2));
    EXPECT_EQ(plain["height"], std::lround(retina["height"].get<double>() / 2));
    EXPECT_EQ(QImage(QString::fromStdString(plain["path"])).width(), plain["width"].get<int>());
    EXPECT_EQ(QImage(QString::fromStdString(retina["path"])).width(), retina["width"].get<int>());
    // Qualities outside 10…100 reach the encoder as its bounds.
    const auto jpegBytes = [&](const Json& quality, const char* name) {
        return contents(QString::fromStdString(facts(exported(Json { { "filename", name }, { "format", "jpeg" }, { "quality", quality } }))["path"]));
    };
    EXPECT_EQ(jpegBytes(5, "q5"), jpegBytes(10, "q10"));
    EXPECT_EQ(jpegBytes(250, "q250"), jpegBytes(100, "q100"));
    // Without this, the two equalities above would also hold if quality were ignored altogether.
    EXPECT_NE(jpegBytes(10, "q10b"), jpegBytes(100, "q100b"));
}

// The sizes the tool reports are those of the file it wrote, as a decoder of its own reads it.
TEST_F(FileTools, ExportedFilesHaveTheReportedSize)
{
    for (const char* format : { "png", "jpeg", "tiff", "bmp", "gif", "webp" })
        for (const bool retina : { true, false }) {
            // The suffix keeps the two sizes of a format in separate files, so neither export is
            // refused as already existing.
            const Json reply = facts(exported(Json { { "filename", std::string("sized-") + format + (retina ? "-2x" : "-1x") },
                { "format", format }, { "retina", retina } }));
            const QSize size(reply["width"].get<int>(), reply["height"].get<int>());
            EXPECT_FALSE(test::readByImageMagick(QString::fromStdString(reply["path"]), size).isNull()) << format << " " << retina;
        }
}

TEST_F(FileTools, OpenImageMakesASessionOfAPictureFile)
{
    writePicture(home + QStringLiteral("/Downloads/photo.png"));
    const Json opened = call("pixoranda_open_image", Json { { "path", "~/Downloads/photo.png" } });
    ASSERT_EQ(errorOf(opened), "");
    const Json reply = facts(opened);
    EXPECT_EQ(reply["status"], "Opened photo.png (no element info: place marks by position)");
    EXPECT_EQ(reply["kind"], "area");
    EXPECT_EQ(reply["element_count"], 0);
    EXPECT_EQ(reply["width"], 40);
    EXPECT_EQ(reply["note"], "Opened picture: no hover highlights (it has no interface info). Drag to draw instead.");
    // The id in the answer has to lead to a session in the store, or later calls couldn't use the
    // opened picture.
    EXPECT_NE(store.session(reply["shot_id"]), nullptr);

    // The extension is right but the contents aren't, so the refusal comes from reading the file
    // and not from its name.
    write(home + QStringLiteral("/Downloads/x.png"), "not a picture at all");
    EXPECT_EQ(errorOf(call("pixoranda_open_image", Json { { "path", "~/Downloads/x.png" } })), "Couldn't read x.png as an image.");
    EXPECT_EQ(errorOf(call("pixoranda_open_image", Json::object())), "Needs \"path\".");
    writePicture(outside + QStringLiteral("/elsewhere.png"));
    // The path is inside the home but leads to a picture outside it. Any error will do here; the
    // wording is left open.
    link(outside + QStringLiteral("/elsewhere.png"), home + QStringLiteral("/Pictures/elsewhere.png"));
    EXPECT_NE(errorOf(call("pixoranda_open_image", Json { { "path", "~/Pictures/elsewhere.png" } })), "");
    // A name that differs only in its kind of space is found, and the answer names the real file.
    writePicture(home + QString::fromUtf8("/Downloads/Screenshot at 9.05\u00a0AM.png"));
    const Json spaced = call("pixoranda_open_image", Json { { "path", "~/Downloads/Screenshot at 9.05 AM.png" } });
    EXPECT_EQ(facts(spaced)["status"], "Opened Screenshot at 9.05\u00a0AM.png (no element info: place marks by position)");
}

TEST_F(FileTools, RecentImagesAreTheNewestPictureFilesOfTheFolders)
{
    const qint64 base = 1'800'000'000;
    struct File { const char* path; qint64 age; };
    // Ages are seconds before `base`, so a larger one is older. The entries to be left out have
    // age 0 and would stand at the top if they were let in, not hide at the end.
    for (const auto& [path, age] : std::initializer_list<File> {
             { "/Desktop/b.png", 10 }, { "/Desktop/a.JPG", 10 }, { "/Downloads/c.gif", 10 }, { "/Pictures/new.heic", 0 },
             { "/Documents/old.tif", 500 }, { "/Desktop/skip.webp", 0 }, { "/Desktop/skip.pdf", 0 }, { "/Desktop/.hidden.png", 0 },
             { "/Desktop/sub/deep.png", 0 }, { "/Desktop/notes.txt", 0 } }) {
        QDir().mkpath(QFileInfo(home + QLatin1String(path)).path());
        // One "x" is no picture, so a listed file got there by its name and kind, without being
        // decoded.
        write(home + QLatin1String(path), "x");
        // Has to follow the write, which would set the modification time to now.
        touch(home + QLatin1String(path), base - age);
    }
    // Even a link to a .png is left out of the expected names below.
    link(outside + QStringLiteral("/secret.png"), home + QStringLiteral("/Desktop/linked.png"));
    const Json rows = facts(call("pixoranda_recent_images", Json::object()))["images"];
    std::vector<std::string> names;
    for (const Json& row : rows)
        names.push_back(row["name"]);
    // Equal dates keep the folders' order (Desktop before Downloads) and each folder's own.
    EXPECT_EQ(names, (std::vector<std::string> { "new.heic", "a.JPG", "b.png", "c.gif", "old.tif" }));
    EXPECT_EQ(rows[0]["path"], (home + "/Pictures/new.heic").toStdString());
    EXPECT_EQ(rows[0]["modified"], QDateTime::fromSecsSinceEpoch(base, Qt::UTC).toString(Qt::ISODate).toStdString());
    EXPECT_EQ(rows[0]["modified"].get<std::string>().back(), 'Z');
    // A limit of 0 is raised to 1 and doesn't give an empty list.
    EXPECT_EQ(facts(call("pixoranda_recent_images", Json { { "limit", 0 } }))["images"].size(), 1u);
    // With the five files already listed there are now 65 candidates, enough to show the cap of
    // 50.
    for (int i = 0; i < 60; ++i)
        write(home + QStringLiteral("/Downloads/many-%1.png").arg(i), "x");
    EXPECT_EQ(facts(call("pixoranda_recent_images", Json { { "limit", 999 } }))["images"].size(), 50u);
}
