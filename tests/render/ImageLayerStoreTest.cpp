/*
 * Exercises a picture store that answers from memory within a byte budget and otherwise from PNG
 * files, and the device frames drawn around its pictures. The store tests work in new folders, so
 * no test sees another's files. Two stores opened on one folder play an earlier and a later run,
 * and deleting a file shows whether a picture still comes from memory. Comparing cache keys shows
 * in the same way whether a framed picture was reused or drawn again.
 */
#include "render/ImageLayerStore.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QThreadPool>
#include <QUuid>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace pixoranda;

namespace {

// Names a new path on each call; the folder itself is created by the store's constructor, which
// tests that save straight into it rely on. The numbered level above `Images` is new as well, so a
// test can place files beside the store's folder without touching another's.
QString freshFolder()
{
    static std::atomic<int> counter { 0 };
    return test::temporaryHome() + QStringLiteral("/layers-%1/Images").arg(counter++);
}

QImage picture(int width, int height, QRgb colour = qRgb(30, 120, 200))
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// `setFileTime` needs an open file. ReadWrite keeps the contents, whereas WriteOnly alone would
// truncate the picture.
bool setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// Uses the id in the letter case given, so on a case-sensitive file system it must be the one
// `store` returned.
QString pngPath(const ImageLayerStore& store, const QString& id)
{
    return store.folder() + QLatin1Char('/') + id + QStringLiteral(".png");
}

}

TEST(ImageLayerStore, CapsTheLongerSideAt4000InMemoryAndInTheFile)
{
    ImageLayerStore store(freshFolder());
    struct Case { QSize stored; QSize kept; };
    // The three cases lie above, at and below the limit: 6000 × 3000 shrinks by 4000/6000 to 4000
    // × 2000, a side of exactly 4000 is left alone, and a small picture is not enlarged.
    for (const auto& [stored, kept] : std::initializer_list<Case> {
             { { 6000, 3000 }, { 4000, 2000 } }, { { 4000, 4000 }, { 4000, 4000 } }, { { 300, 200 }, { 300, 200 } } }) {
        const QString id = store.store(picture(stored.width(), stored.height()));
        const std::optional<QImage> inMemory = store.image(id);
        ASSERT_TRUE(inMemory);
        EXPECT_EQ(inMemory->size(), kept);
        // The reader takes the size from the file itself, which must therefore be complete by the
        // time `store` returns.
        EXPECT_EQ(QImageReader(pngPath(store, id)).size(), kept);
    }
}

TEST(ImageLayerStore, IdsAreCanonicalUuidsAndOnlyThePictureFileIsWritten)
{
    ImageLayerStore store(freshFolder());
    const QString id = store.store(picture(10, 10));
    // Parsing the id and printing it again gives the same text only if it already was upper case
    // and without braces.
    EXPECT_EQ(id, QUuid::fromString(id).toString(QUuid::WithoutBraces).toUpper());
    // Hidden files are listed too, so a temporary file left behind under a dotted name would show
    // up here.
    EXPECT_EQ(QDir(store.folder()).entryList(QDir::Files | QDir::Hidden), QStringList { id + ".png" });
}

TEST(ImageLayerStore, AnEarlierRunsPictureLoadsFromItsFileInAnyLetterCase)
{
    const QString folder = freshFolder();
    QString id;
    {
        // This store is gone before the next one opens the folder, so the PNG is all that links
        // the two.
        ImageLayerStore earlier(folder);
        id = earlier.store(picture(64, 32, qRgb(200, 10, 10)));
    }
    ImageLayerStore later(folder);
    const QString lower = id.toLower();
    const std::optional<QImage> loaded = later.image(lower);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), QSize(64, 32));
    EXPECT_EQ(loaded->pixel(5, 5), qRgb(200, 10, 10));

    // Once loaded it is served from memory, even when the file has gone since.
    ASSERT_TRUE(QFile::remove(pngPath(later, id)));
    // The picture was loaded under the lower case id and is asked for in upper case, so both
    // spellings must lead to the same entry in memory.
    EXPECT_TRUE(later.image(id));
}

TEST(ImageLayerStore, IdsThatAreNotUuidsTouchNoFile)
{
    ImageLayerStore store(freshFolder());
    // Pictures lie where a path built from the raw id would find them.
    const QString parent = QFileInfo(store.folder()).absolutePath();
    ASSERT_TRUE(picture(8, 8).save(parent + QStringLiteral("/x.png")));
    ASSERT_TRUE(picture(8, 8).save(store.folder() + QStringLiteral("/not-a-uuid.png")));
    ASSERT_TRUE(picture(8, 8).save(store.folder() + QStringLiteral("/.png")));
    // Joined to the folder as they are, `../x` and `../Images/not-a-uuid` would both resolve to
    // files saved above, so a lookup that skipped the UUID check would return a picture.
    for (const char* id : { "../x", "not-a-uuid", "", "../Images/not-a-uuid" })
        EXPECT_FALSE(store.image(QString::fromLatin1(id))) << id;
    EXPECT_FALSE(store.image(QUuid::createUuid().toString(QUuid::WithoutBraces))); // nothing was stored under it
    EXPECT_FALSE(store.image(store.store(QImage())));                           // nor a null picture
}

TEST(ImageLayerStore, PruneDeletesFilesOlderThanTheAgeAndKeepsNewerOnes)
{
    ImageLayerStore store(freshFolder());
    const QString old = store.store(picture(4, 4));
    const QString recent = store.store(picture(4, 4));
    // Neither a picture nor visible: pruning must go by age for such leftovers too, not just for
    // PNG files.
    const QString stray = store.folder() + QStringLiteral("/.leftover.tmp");
    QFile(stray).open(QIODevice::WriteOnly);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(setModified(pngPath(store, old), now.addDays(-8)));
    ASSERT_TRUE(setModified(pngPath(store, recent), now.addDays(-6)));
    ASSERT_TRUE(setModified(stray, now.addDays(-30)));

    // 604800 seconds are 7 days, which lies between the 8 and 6 days set above.
    store.prune(604800);

    EXPECT_FALSE(QFile::exists(pngPath(store, old)));
    EXPECT_TRUE(QFile::exists(pngPath(store, recent)));
    EXPECT_FALSE(QFile::exists(stray));
    EXPECT_TRUE(store.image(old)); // still in memory for this run
}

TEST(ImageLayerStore, PruneOfAMissingFolderDoesNothing)
{
    ImageLayerStore store(freshFolder());
    ASSERT_TRUE(QDir(store.folder()).removeRecursively());
    // With an age of 0 any file present would be old enough to go; the call must cope with finding
    // no folder and must not create one.
    store.prune(0);
    EXPECT_FALSE(QDir(store.folder()).exists());
}

TEST(ImageLayerStore, MemoryIsBoundedAndDroppedPicturesComeBackFromTheirFiles)
{
    const QImage sample = picture(100, 100);
    // A sample takes 100 · 100 · 4 = 40 000 bytes, so the budget holds exactly two and the third
    // picture stored pushes out the oldest.
    ImageLayerStore store(freshFolder(), 2 * sample.sizeInBytes());
    const QString first = store.store(picture(100, 100, qRgb(1, 2, 3)));
    const QString second = store.store(sample);
    const QString third = store.store(sample);
    // `first` was dropped from memory: it now lives only in its file.
    ASSERT_TRUE(store.image(first));
    EXPECT_EQ(store.image(first)->pixel(0, 0), qRgb(1, 2, 3));
    // With its file gone, `second` could be answered from memory alone, so the failed lookup that
    // follows proves it was dropped.
    ASSERT_TRUE(QFile::remove(pngPath(store, second)));
    EXPECT_FALSE(store.image(second)); // reading `first` back pushed out `second`
    EXPECT_TRUE(store.image(third));
}

TEST(ImageLayerStore, APictureWhoseFileCannotBeWrittenIsNeverDropped)
{
    const QImage sample = picture(100, 100);
    // Room for a single picture, so each further one puts pressure on those already held.
    ImageLayerStore store(freshFolder(), sample.sizeInBytes());
    ASSERT_TRUE(QDir(store.folder()).removeRecursively()); // nowhere to write
    // Memory holds the sole copy of this picture, and dropping it would lose it. It has to stay
    // even when that takes the store over its budget.
    const QString unwritten = store.store(sample);
    // From here on writing works again, so later pictures have a file and may be dropped.
    ASSERT_TRUE(QDir().mkpath(store.folder()));
    const QString written = store.store(sample);
    store.store(sample);
    EXPECT_TRUE(store.image(unwritten));
    EXPECT_TRUE(store.image(written)); // read back from its file
}

// Giving back a large picture's pages takes milliseconds: a layer added on the GUI thread does not
// wait for the picture it pushes out of memory to be given back.
TEST(ImageLayerStore, APicturePushedOutOfMemoryIsGivenBackOnAnotherThread)
{
    // Pixel memory owned by the test, with a record of which thread gave it back. `done` is atomic
    // and set after `thread`, so once it reads true the thread id can be read without a race.
    struct Release {
        std::vector<uchar> pixels = std::vector<uchar>(100 * 100 * 4, 0xff);
        std::thread::id thread;
        std::atomic<bool> done = false;
    };
    // Declared before the store and so destroyed after it: the store may hold the image until its
    // own end, and `givenBack` writes here.
    Release release;
    // QImage calls this when the last copy sharing the pixels goes away, whichever thread that
    // happens on.
    const auto givenBack = [](void* info) {
        auto* r = static_cast<Release*>(info);
        r->thread = std::this_thread::get_id();
        r->done = true;
    };
    const QImage sample = picture(100, 100);
    ImageLayerStore store(freshFolder(), 2 * sample.sizeInBytes());
    // The image is passed as a temporary, so the test keeps no copy that would hold the pixels
    // alive. It is already premultiplied ARGB; converting it would copy the pixels and release
    // this buffer early.
    store.storeWritingLater(QImage(release.pixels.data(), 100, 100, 400, QImage::Format_ARGB32_Premultiplied, givenBack, &release));
    store.finishWrites(); // written, so it may be dropped
    store.storeWritingLater(sample);
    store.finishWrites();
    // Two pictures fill the budget exactly without exceeding it, so the first must still be held.
    EXPECT_FALSE(release.done);
    store.storeWritingLater(sample); // pushes the first out
    store.finishWrites();
    // The release runs on the global pool; without this wait `done` could still be false when it
    // is checked.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(release.done);
    EXPECT_NE(release.thread, std::this_thread::get_id());
}

TEST(ImageLayerStore, StoresAndLooksUpFromManyThreads)
{
    ImageLayerStore store(freshFolder());
    std::vector<std::thread> threads;
    std::atomic<int> found { 0 };
    // Eight threads store five pictures each, 40 in all, and look each one up at once while the
    // others are adding theirs. Hits are counted in an atomic and compared after the join.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                if (store.image(store.store(picture(50, 50))))
                    ++found;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(found, 40);
}

TEST(ImageLayerDeviceFrame, OnlyPhonesGetAStatusBarAndOnlyWhenThePictureLacksOne)
{
    using K = DeviceFrame::Kind;
    using M = DeviceFrame::StatusBarMode;
    QImage screenshot = picture(1179, 2556, qRgb(10, 20, 30)); // a phone screenshot size
    QImage photo = picture(1000, 2000, qRgb(10, 20, 30));
    struct Case { K kind; M mode; const QImage* picture; bool fill; };
    // The same phone screenshot gets no bar in automatic mode but does when the mode is `on`, so
    // an explicit choice outranks detection. For the laptop and the tablet even `on` has no
    // effect.
    for (const auto& [kind, mode, shown, fill] : std::initializer_list<Case> {
             { K::phone, M::automatic, &screenshot, false }, { K::phone, M::on, &screenshot, true },
             { K::phone, M::automatic, &photo, true }, { K::phone, M::off, &photo, false },
             { K::laptop, M::on, &photo, false }, { K::tablet, M::on, &photo, false } }) {
        const DeviceFrame frame = forImageLayer(kind, mode, *shown);
        EXPECT_EQ(frame.kind, kind);
        EXPECT_FALSE(frame.notch);
        EXPECT_EQ(frame.scroll, 0);
        EXPECT_EQ(frame.statusBar.has_value(), fill) << int(kind) << " " << int(mode) << " " << shown->width();
        if (fill) {
            // 0x0A141E is (10, 20, 30), the colour both pictures are filled with, so the bar takes
            // its colour from the picture.
            EXPECT_EQ(frame.statusBar->top, RGB::fromHexValue(0x0A141E));
        }
    }
}

// Copies of a QImage that share pixels have the same `cacheKey`, and a newly drawn one has
// another. Equal keys therefore prove reuse, which comparing pixels could not.
TEST(ImageLayerStore, FramedPicturesAreDrawnOncePerIdDeviceAndMode)
{
    ImageLayerStore store(freshFolder());
    const QImage shot = picture(300, 600);
    const QString id = store.store(shot);
    // With no device there is nothing to draw, and the very picture passed in comes back, whatever
    // the mode.
    EXPECT_EQ(store.framedImage(shot, id, std::nullopt, DeviceFrame::StatusBarMode::on).cacheKey(), shot.cacheKey());

    const QImage phone = store.framedImage(shot, id, DeviceFrame::Kind::phone, std::nullopt);
    EXPECT_GT(phone.width(), shot.width());
    EXPECT_EQ(store.framedImage(shot, id, DeviceFrame::Kind::phone, std::nullopt).cacheKey(), phone.cacheKey());
    // An absent mode is `automatic`, whatever the letter case of the id.
    const QString lower = id.toLower();
    EXPECT_EQ(store.framedImage(shot, lower, DeviceFrame::Kind::phone, DeviceFrame::StatusBarMode::automatic).cacheKey(),
        phone.cacheKey());
    const QImage tablet = store.framedImage(shot, id, DeviceFrame::Kind::tablet, std::nullopt);
    EXPECT_NE(tablet.cacheKey(), phone.cacheKey());
    EXPECT_EQ(tablet, DeviceFrame { .kind = DeviceFrame::Kind::tablet }.render(shot));
    EXPECT_NE(store.framedImage(shot, id, DeviceFrame::Kind::phone, DeviceFrame::StatusBarMode::off).cacheKey(), phone.cacheKey());
}

TEST(ImageLayerStore, FramedPicturesAreBoundedByBytesToo)
{
    const QImage shot = picture(300, 600);
    const qsizetype framedBytes = DeviceFrame { .kind = DeviceFrame::Kind::laptop }.render(shot).sizeInBytes();
    // One and a half framed pictures fit: the first is kept, and a second of the same size has to
    // displace it.
    ImageLayerStore store(freshFolder(), ImageLayerStore::defaultByteBudget, framedBytes + framedBytes / 2);
    const QString first = store.store(shot);
    const QString second = store.store(shot);
    const QImage framed = store.framedImage(shot, first, DeviceFrame::Kind::laptop, std::nullopt);
    EXPECT_EQ(store.framedImage(shot, first, DeviceFrame::Kind::laptop, std::nullopt).cacheKey(), framed.cacheKey());
    store.framedImage(shot, second, DeviceFrame::Kind::laptop, std::nullopt); // pushes `first` out
    const QImage again = store.framedImage(shot, first, DeviceFrame::Kind::laptop, std::nullopt);
    // A different key with equal pixels means the frame was drawn afresh and came out the same.
    EXPECT_NE(again.cacheKey(), framed.cacheKey());
    EXPECT_EQ(again, framed);
}

TEST(ImageLayerStore, MemoryAndFileGiveTheSamePicture)
{
    const QString folder = freshFolder();
    // Starts out unpremultiplied, so the store has to convert it. Premultiplying rounds: red 200
    // at alpha 128 becomes 100, which turns back into 199. That is why memory and file are
    // compared with each other and not with this source.
    QImage translucent(40, 30, QImage::Format_ARGB32);
    translucent.fill(qRgba(200, 100, 50, 128));
    translucent.setPixel(3, 4, qRgba(0, 255, 0, 255));
    ImageLayerStore earlier(folder);
    const QString id = earlier.store(translucent);
    const std::optional<QImage> inMemory = earlier.image(id);
    ASSERT_TRUE(inMemory);
    EXPECT_EQ(inMemory->format(), QImage::Format_ARGB32_Premultiplied);
    // A new store on the same folder has nothing in memory yet, so its answer must come from the
    // PNG.
    ImageLayerStore later(folder);
    const std::optional<QImage> fromFile = later.image(id);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(*fromFile, *inMemory);
}
