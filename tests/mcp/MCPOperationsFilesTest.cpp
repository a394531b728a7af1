#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "support/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pixoranda;
using namespace std::string_literals;

namespace {

const std::string privacy = "For privacy, Pixoranda only reads pictures from Desktop, Downloads, Pictures, Documents or "
                            "the screenshots folder.";

// The user folders of the shared fixture, and what reading a picture there fails with.
class PictureFiles : public test::UserFolders {
protected:
    static std::string failure(const QString& path)
    {
        try {
            MCPOperations::loadImageFile(path);
        } catch (const MCPOperationError& error) {
            return error.description;
        }
        return "(read)";
    }
};

}

TEST_F(PictureFiles, PicturesInTheUsersFoldersAreOpenedAndRead)
{
    write(home + QStringLiteral("/Desktop/shot.png"), "picture bytes");
    const PictureFile file = MCPOperations::loadImageFile(QStringLiteral("~/Desktop/shot.png"));
    EXPECT_EQ(file.path(), home + QStringLiteral("/Desktop/shot.png"));
    EXPECT_EQ(file.readAll(), QByteArray("picture bytes"));

    QDir().mkpath(home + QStringLiteral("/Documents/deep/er"));
    write(home + QStringLiteral("/Documents/deep/er/Scan.JPEG"), "jpeg");
    EXPECT_EQ(MCPOperations::loadImageFile(home + QStringLiteral("/Documents/deep/../deep/er/Scan.JPEG")).path(),
        home + QStringLiteral("/Documents/deep/er/Scan.JPEG"));

    // A link inside the folders to another allowed folder is followed.
    write(home + QStringLiteral("/Pictures/real.png"), "real");
    link(home + QStringLiteral("/Pictures/real.png"), home + QStringLiteral("/Desktop/alias.png"));
    EXPECT_EQ(MCPOperations::loadImageFile(home + QStringLiteral("/Desktop/alias.png")).readAll(), QByteArray("real"));
}

TEST_F(PictureFiles, ANameTypedWithPlainSpacesFindsItsNoBreakSpaceTwin)
{
    const QString stored = QStringLiteral("Screenshot 2026-01-01 at 10.00.00\u202FAM caf\u00E9.png");
    write(home + QStringLiteral("/Desktop/") + stored, "twin");
    // Typed with a plain space and a decomposed é.
    const QString typed = QStringLiteral("~/Desktop/Screenshot 2026-01-01 at 10.00.00 AM cafe\u0301.png");
    const PictureFile file = MCPOperations::loadImageFile(typed);
    EXPECT_EQ(file.path(), home + QStringLiteral("/Desktop/") + stored);
    EXPECT_EQ(file.readAll(), QByteArray("twin"));
    EXPECT_EQ(MCPOperations::findFileByLooseName(home + QStringLiteral("/Desktop/none.png")), std::nullopt);
    EXPECT_EQ(MCPOperations::findFileByLooseName(home + QStringLiteral("/missing/x.png")), std::nullopt);
}

TEST_F(PictureFiles, WhatLiesOutsideTheFoldersIsRefused)
{
    link(outside + QStringLiteral("/secret.png"), home + QStringLiteral("/Desktop/link.png"));
    link(outside + QStringLiteral("/secret.png"), home + QStringLiteral("/Desktop/a\u202Fb.png"));
    link(outside, home + QStringLiteral("/Downloads/away"));
    write(home + QStringLiteral("/top.png"), "home");
    struct Case { QString path; std::string message; };
    for (const auto& [path, message] : std::initializer_list<Case> {
             { home + QStringLiteral("/Desktop/link.png"), privacy },
             { home + QStringLiteral("/Desktop/a b.png"), privacy }, // the look-alike entry is a link out
             { home + QStringLiteral("/Downloads/away/secret.png"), privacy },
             { home + QStringLiteral("/Desktop"), privacy },
             { home + QStringLiteral("/Desktop/"), privacy },
             { home + QStringLiteral("/top.png"), privacy },
             { QStringLiteral("/etc/passwd"), privacy },
             { home + QStringLiteral("/Desktop/../../outside/secret.png"), privacy },
             { QStringLiteral("~/Desktop/x\0.png"), "No readable file at ~/Desktop/x\0.png."s },
             { QStringLiteral("~/Desktop/x\n.png"), "No readable file at ~/Desktop/x\n.png." },
         })
        EXPECT_EQ(failure(path), message) << path.toStdString();
}

TEST_F(PictureFiles, OnlySmallEnoughRegularPictureFilesAreRead)
{
    write(home + QStringLiteral("/Desktop/notes.txt"), "text");
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + QStringLiteral("/Desktop/pipe.png")).constData(), 0600), 0);
    QDir().mkpath(home + QStringLiteral("/Desktop/folder.png"));
    {
        QFile big(home + QStringLiteral("/Desktop/big.png"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(300) << 20)); // sparse: takes no room
    }
    write(home + QStringLiteral("/Desktop/limit.png"), "");
    ASSERT_TRUE(QFile(home + QStringLiteral("/Desktop/limit.png")).resize(maxPictureFileBytes));

    const QString desktop = home + QStringLiteral("/Desktop/");
    EXPECT_EQ(failure(desktop + QStringLiteral("notes.txt")), "notes.txt isn't an image file.");
    EXPECT_EQ(failure(desktop + QStringLiteral("pipe.png")), "No readable file at " + desktop.toStdString() + "pipe.png.");
    EXPECT_EQ(failure(desktop + QStringLiteral("folder.png")), "No readable file at " + desktop.toStdString() + "folder.png.");
    EXPECT_EQ(failure(desktop + QStringLiteral("missing.png")), "No readable file at " + desktop.toStdString() + "missing.png.");
    EXPECT_EQ(failure(desktop + QStringLiteral("big.png")), "big.png is too large to read as a picture.");
    EXPECT_EQ(failure(desktop + QStringLiteral("limit.png")), "(read)");
}

TEST_F(PictureFiles, AFolderSettingThatOpensTheWholeHomeIsLeftOut)
{
    EXPECT_EQ(allowedImageFolders(), (QStringList { home + QStringLiteral("/Desktop"), home + QStringLiteral("/Downloads"),
                                         home + QStringLiteral("/Pictures"), home + QStringLiteral("/Documents") }));
    writeUserDirs("XDG_PICTURES_DIR=\"$HOME/\"");
    EXPECT_FALSE(allowedImageFolders().contains(home));
    EXPECT_EQ(failure(home + QStringLiteral("/top.png")), privacy);
    writeUserDirs("XDG_PICTURES_DIR=\"/\"");
    EXPECT_FALSE(allowedImageFolders().contains(QStringLiteral("/")));
    writeUserDirs("XDG_PICTURES_DIR=\"$HOME/Gone\"");
    EXPECT_FALSE(allowedImageFolders().contains(home + QStringLiteral("/Gone")));
}

TEST_F(PictureFiles, ABackdropPictureIsTheCopyReadWhenItWasChecked)
{
    QImage red(40, 20, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(home + QStringLiteral("/Pictures/backdrop.png")));
    auto capture = std::make_shared<Capture>();
    capture->image = QImage(200, 100, QImage::Format_ARGB32_Premultiplied);
    capture->rect = Rect(0, 0, 100, 50);
    MCPOperations operations;
    operations.capture = capture;
    EditState state;
    const Json list = Json::parse(R"([{"op": "background", "image_path": "~/Pictures/backdrop.png"}])");
    const auto results = operations.apply(list.get_ref<const Json::array_t&>(), state);
    ASSERT_TRUE(results.at(0).ok) << results.at(0).message.value_or("");
    EXPECT_EQ(state.style.kind, FrameStyle::Kind::image);
    EXPECT_EQ(state.style.imageIndex, FrameStyle::customIndex);
    ASSERT_TRUE(state.style.customImagePath);

    // The checked file is swapped for a link to a picture outside the folders.
    QImage blue(40, 20, QImage::Format_ARGB32_Premultiplied);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(outside + QStringLiteral("/other.png")));
    QFile::remove(home + QStringLiteral("/Pictures/backdrop.png"));
    link(outside + QStringLiteral("/other.png"), home + QStringLiteral("/Pictures/backdrop.png"));
    const QImage used(*state.style.customImagePath);
    ASSERT_FALSE(used.isNull());
    EXPECT_EQ(used.pixelColor(5, 5), QColor(Qt::red));

    const Json refused = Json::parse(R"([{"op": "background", "image_path": "~/Pictures/backdrop.png"}])");
    EditState unchanged;
    EXPECT_EQ(operations.apply(refused.get_ref<const Json::array_t&>(), unchanged).at(0).message, privacy);
    EXPECT_EQ(unchanged, EditState {});
}
