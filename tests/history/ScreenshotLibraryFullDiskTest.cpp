// The library on a file system that runs out of room: a tmpfs of its own, in a mount namespace of
// this test process alone (permission bits and quotas do not stop root).
#include "history/ScreenshotLibrary.h"
#include "history/Sha256.h"
#include "support/LibraryFixture.h"
#include "support/ScratchMount.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

using namespace pixoranda;
using namespace pixoranda::test;

namespace {

std::vector<std::string> filesAndHashes(const std::vector<ScreenshotItem>& items)
{
    std::vector<std::string> list;
    for (const ScreenshotItem& item : items)
        list.push_back((item.file + QLatin1Char(' ') + item.sha256).toStdString());
    return list;
}

}

TEST(ScreenshotLibraryFullDisk, ACaptureWhoseIndexCannotBeWrittenLosesNoKeptShot)
{
    ScratchMount disk(QStringLiteral("size=2m"));
    if (!disk.mounted())
        GTEST_SKIP() << "no private tmpfs for this process (needs root)";
    LibraryFixture fixture(QStringLiteral("full-disk"));
    fixture.folder = disk.path() + QStringLiteral("/History"); // the thumbnails stay where there is room

    auto library = fixture.open();
    for (int i = 0; i < library->limits().maxItems; ++i) {
        fixture.now = fixture.now.addSecs(1);
        ASSERT_EQ(fixture.import(*library, pngBytes(400 + i)).outcome, ScreenshotLibrary::ImportResult::Outcome::added) << i;
    }
    const std::vector<ScreenshotItem> kept = library->items();
    ASSERT_EQ(kept.size(), 100u);
    // Room for a small picture, none for the index of a hundred entries beside the old one.
    const QString filler = disk.path() + QStringLiteral("/filler");
    ASSERT_TRUE(fillLeaving(filler, 8192));
    fixture.takeLog();

    for (int capture = 0; capture < 3; ++capture) {
        fixture.now = fixture.now.addSecs(1);
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(capture, 200, 100));
        library->addCapture(image, QStringLiteral("Pixoranda area capture"), 1);
        LibraryFixture::settle(*library);
        EXPECT_EQ(filesAndHashes(library->items()), filesAndHashes(kept)) << "capture " << capture;
    }
    const auto log = fixture.takeLog();
    ASSERT_EQ(log.size(), 3u);
    for (const auto& entry : log)
        EXPECT_TRUE(entry.message.startsWith(QStringLiteral("Couldn't save to history: "))) << entry.message.toStdString();
    for (const ScreenshotItem& item : kept)
        EXPECT_TRUE(QFile::exists(fixture.folder + QLatin1Char('/') + item.file)) << item.file.toStdString();

    // A restart once there is room again finds all of them.
    library.reset();
    QFile::remove(filler);
    library = fixture.open();
    EXPECT_EQ(filesAndHashes(library->items()), filesAndHashes(kept));
    for (const ScreenshotItem& item : kept)
        EXPECT_EQ(sha256Hex(readFile(fixture.folder + QLatin1Char('/') + item.file)), item.sha256) << item.file.toStdString();
}

TEST(ScreenshotLibraryFullDisk, ShotsAKillLeftSetAsideComeBackWhileTheIndexListsThem)
{
    // An import sets aside the shots it pushes out, then saves the index that drops them: a kill
    // between the two leaves listed shots set aside, a kill after it unlisted ones.
    LibraryFixture fixture(QStringLiteral("held"));
    std::vector<ScreenshotItem> items;
    {
        auto library = fixture.open();
        for (int i = 0; i < 3; ++i) {
            fixture.now = fixture.now.addSecs(1);
            fixture.import(*library, pngBytes(600 + i));
        }
        items = library->items();
    }
    const QString oldest = fixture.folder + QLatin1Char('/') + items.back().file;
    ASSERT_TRUE(QFile::rename(oldest, fixture.folder + QStringLiteral("/.held-") + items.back().file));
    const QString dropped = QStringLiteral("20250107-131500-000-0123456789ab.png");
    writeFile(fixture.folder + QStringLiteral("/.held-") + dropped, pngBytes(700));
    const QStringList entriesBefore = folderEntries(fixture.folder);

    auto library = fixture.open();
    library->waitUntilIdle();
    EXPECT_EQ(filesAndHashes(library->items()), filesAndHashes(items));
    EXPECT_EQ(readFile(oldest), pngBytes(600));
    QStringList expected = entriesBefore.filter(QRegularExpression(QStringLiteral("^[^.]")));
    expected << items.back().file;
    expected.sort();
    EXPECT_EQ(folderEntries(fixture.folder), expected) << "nothing set aside is left";
}
