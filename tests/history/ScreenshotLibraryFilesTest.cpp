/*
 * Checks the files around the library's items: the PNG data it hands out, the thumbnails it makes
 * and keeps, and what it clears away at launch. Pictures are drawn by testPicture, encoded, and
 * then either imported or written straight into the folder by placed. Most work of the library
 * runs on its queue, so folder listings are compared only after the queue has settled. Thumbnails
 * are named by the item's hash and their size, which lets the tests work out the exact listing
 * they expect.
 */
#include "export/HeicEncoder.h"
#include "history/ScreenshotLibrary.h"
#include "history/Sha256.h"
#include "platform/SerialQueue.h"
#include "support/LibraryFixture.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::test;

namespace {

// A blue picture with a yellow rectangle over its middle half: for 40 by 30 that is 20 by 15
// pixels at (10, 7). With transparentCorner the top left 10 by 10 pixels are fully transparent.
QImage testPicture(QSize size, bool transparentCorner = false)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 120, 200));
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2), QColor(240, 200, 20));
    if (transparentCorner) {
        // Painting a transparent colour in the default mode would change nothing; Clear wipes the
        // pixels along with their alpha.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(0, 0, 10, 10, Qt::transparent);
    }
    return image;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// ImageMagick's own reading of a file: "PNG 40 30".
QString identify(const QByteArray& data)
{
    // The name has no extension, so the format reported must come from the content and not from a
    // suffix.
    const QString path = temporaryHome() + QStringLiteral("/identify-input");
    writeFile(path, data);
    QProcess process;
    process.start(QStringLiteral("identify"), { QStringLiteral("-format"), QStringLiteral("%m %w %h"), path });
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Puts a file into the history folder without an import. The item returned describes it but is not
// in the library's list, and its pixel sizes are left at 0, so the calls under test have only the
// file itself to go by.
ScreenshotItem placed(const LibraryFixture& fixture, const QString& file, const QByteArray& data)
{
    QDir().mkpath(fixture.folder);
    writeFile(fixture.folder + QLatin1Char('/') + file, data);
    return { file, sha256Hex(data), ScreenshotItem::Source::screenshotFolder, fixture.now, {}, 0, 0, data.size() };
}

}

TEST(ScreenshotLibraryFiles, PngDataIsThePngAsItIsOrANewPngOfOtherFormats)
{
    LibraryFixture fixture(QStringLiteral("png-data"));
    auto library = fixture.open();
    const QImage picture = testPicture({ 40, 30 });

    const QByteArray png = encoded(picture, "png");
    // Equal bytes, not just an equal picture: a PNG must not be encoded again, and the extension
    // counts in capitals too.
    EXPECT_EQ(library->pngData(placed(fixture, QStringLiteral("upper.PNG"), png)), png);

    struct Case { const char* file; QByteArray data; };
    ASSERT_TRUE(HeicEncoder::available());
    for (const auto& [file, data] : std::initializer_list<Case> {
             { "shot.jpg", encoded(picture, "jpeg") }, { "shot.tiff", encoded(picture, "tiff") },
             { "shot.heic", *HeicEncoder::encode(picture, 0.9) } }) {
        // The other formats are decoded and written anew, so here only format and size can be
        // compared, not bytes.
        const std::optional<QByteArray> converted = library->pngData(placed(fixture, QString::fromLatin1(file), data));
        ASSERT_TRUE(converted) << file;
        EXPECT_EQ(identify(*converted), QStringLiteral("PNG 40 30")) << file;
    }
    // A file that does not decode and a file that does not exist both end in an empty result.
    EXPECT_FALSE(library->pngData(placed(fixture, QStringLiteral("broken.jpg"), "not a picture")));
    EXPECT_FALSE(library->pngData(ScreenshotItem { QStringLiteral("missing.png"), QString(64, u'0') }));
}

TEST(ScreenshotLibraryFiles, ImportsReadHeicSizesAndRefuseNothingThatIsAPicture)
{
    LibraryFixture fixture(QStringLiteral("heic-import"));
    auto library = fixture.open();
    // The extension goes in as "HEIC" and must come out in lower case in the file name. The 64 by
    // 48 must be read from the encoded data, since the test gives no size.
    const auto result = fixture.import(*library, *HeicEncoder::encode(testPicture({ 64, 48 }), 0.9), QStringLiteral("HEIC"));
    ASSERT_EQ(result.outcome, ScreenshotLibrary::ImportResult::Outcome::added);
    EXPECT_EQ(result.item->pixelWidth, 64);
    EXPECT_EQ(result.item->pixelHeight, 48);
    EXPECT_TRUE(result.item->file.endsWith(QStringLiteral(".heic")));
}

TEST(ScreenshotLibraryFiles, CapturesComeWithBothThumbnailsWhichGoWithTheItem)
{
    LibraryFixture fixture(QStringLiteral("thumbnails"));
    auto library = fixture.open();
    library->addCapture(testPicture({ 2000, 1000 }), QStringLiteral("Pixoranda area capture"), 2);
    library->addCapture(testPicture({ 300, 200 }, true), QStringLiteral("Pixoranda window capture"), 1);
    LibraryFixture::settle(*library);
    LibraryFixture::settle(*library); // the thumbnails are queued after each import
    ASSERT_EQ(library->items().size(), 2u);
    // Newest first, so the capture added first is at index 1.
    const ScreenshotItem opaque = library->items()[1];
    const ScreenshotItem transparent = library->items()[0];
    EXPECT_EQ(opaque.originalName, QStringLiteral("Pixoranda area capture"));
    EXPECT_EQ(opaque.source, ScreenshotItem::Source::pixoranda);

    // Sorted as the folder's entries are: by the hashes first, whichever comes first.
    QStringList thumbnails { opaque.sha256 + QStringLiteral("-1400.jpg"), opaque.sha256 + QStringLiteral("-160.png"),
        transparent.sha256 + QStringLiteral("-1400.png"), transparent.sha256 + QStringLiteral("-160.png") };
    thumbnails.sort();
    // The 160 thumbnail is a PNG in both cases. The 1400 one is a JPEG for the opaque shot but a
    // PNG for the other, since JPEG has no alpha and would lose the transparent corner.
    EXPECT_EQ(folderEntries(fixture.thumbnails), thumbnails);
    const std::optional<QImage> small = library->thumbnail(opaque, 160);
    const std::optional<QImage> large = library->thumbnail(opaque, 1400);
    ASSERT_TRUE(small && large);
    // The longer side is brought to the size asked for: 2000 by 1000 becomes 160 by 80, and 1400
    // by 700 for the large one.
    EXPECT_EQ(small->size(), QSize(160, 80));
    EXPECT_EQ(large->size(), QSize(1400, 700));
    EXPECT_EQ(library->thumbnail(transparent, 1400)->size(), QSize(300, 200)) << "never enlarged";
    EXPECT_EQ(qAlpha(library->thumbnail(transparent, 1400)->pixel(0, 0)), 0);

    // Both sizes must go with the shot, while the thumbnails of the other one stay.
    library->deleteItem(opaque);
    LibraryFixture::settle(*library);
    EXPECT_EQ(folderEntries(fixture.thumbnails),
        (QStringList { transparent.sha256 + QStringLiteral("-1400.png"), transparent.sha256 + QStringLiteral("-160.png") }));
}

TEST(ScreenshotLibraryFiles, AThumbnailNotMadeAheadIsDecodedAndKept)
{
    LibraryFixture fixture(QStringLiteral("thumbnail-decode"));
    auto library = fixture.open();
    const auto result = fixture.import(*library, encoded(testPicture({ 800, 400 }), "jpeg"), QStringLiteral("jpg"));
    ASSERT_TRUE(result.item);
    // Unlike a capture, this import makes no thumbnails ahead: not even their folder exists until
    // one is asked for.
    EXPECT_FALSE(QFileInfo::exists(fixture.thumbnails));
    const std::optional<QImage> small = library->thumbnail(*result.item, 160);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(160, 80));
    EXPECT_EQ(folderEntries(fixture.thumbnails), QStringList { result.item->sha256 + QStringLiteral("-160.png") });
    // 1000 is neither of the two sizes kept on disk, and the shot is only 800 wide, so it comes
    // back at its own size and the folder still holds one file.
    EXPECT_EQ(library->thumbnail(*result.item, 1000)->size(), QSize(800, 400)) << "other sizes are decoded, not kept";
    EXPECT_EQ(folderEntries(fixture.thumbnails).size(), 1);
}

TEST(ScreenshotLibraryFiles, OurLeftoversGoAtLaunchAndNothingElse)
{
    // What a kill or an older version can leave in the two folders the library owns: temporary files
    // (a partial picture, an index being written), trash, thumbnails of shots no longer held.
    LibraryFixture fixture(QStringLiteral("leftovers"));
    ScreenshotItem kept;
    {
        // This library is gone at the end of the block, so that the open further down is a real
        // launch that finds the leftovers in place.
        auto library = fixture.open();
        library->addCapture(testPicture({ 300, 200 }), QStringLiteral("Pixoranda area capture"), 1);
        LibraryFixture::settle(*library);
        ASSERT_EQ(library->items().size(), 1u);
        kept = library->items()[0];
    }
    const QStringList history = folderEntries(fixture.folder);
    const QStringList thumbnails = folderEntries(fixture.thumbnails);
    // A well-formed hash that no item has, so the thumbnails named after it look genuine but
    // belong to nothing.
    const QString gone = sha256Hex("a shot no longer held");
    QDir().mkpath(fixture.folder + QStringLiteral("/.trash"));
    QDir().mkpath(fixture.thumbnails + QStringLiteral("/.trash"));
    // Temporary names come in two forms here: a dot, the final name and six characters, as in
    // .index.json.LNJNLn, or .pxr and six characters. Some leftovers carry the name of the kept
    // shot, so the cleanup has to tell them from its real files, which must survive.
    for (const QString& left : { fixture.folder + QStringLiteral("/.index.json.LNJNLn"), fixture.folder + QStringLiteral("/.") + kept.file + QStringLiteral(".4C4XRZ"),
             fixture.folder + QStringLiteral("/.pxrQ1w2E3"), fixture.folder + QStringLiteral("/.trash/") + kept.file,
             fixture.thumbnails + QStringLiteral("/.") + kept.sha256 + QStringLiteral("-1400.jpg.Zz99Yy"),
             fixture.thumbnails + QStringLiteral("/.trash/") + gone + QStringLiteral("-160.png"),
             fixture.thumbnails + QLatin1Char('/') + gone + QStringLiteral("-160.png"),
             fixture.thumbnails + QLatin1Char('/') + gone + QStringLiteral("-1400.jpg") })
        writeFile(left, "partial");
    // Not of our forms: left alone, as are the pictures the index does not list.
    writeFile(fixture.thumbnails + QStringLiteral("/notes.txt"), "someone's");
    writeFile(fixture.folder + QStringLiteral("/20200101-000000-000-0123456789ab.png"), pngBytes(9));

    auto library = fixture.open();
    // The cleanup runs behind the queue, so the folders may be listed only after this.
    library->waitUntilIdle();
    QStringList expectedHistory = history + QStringList { QStringLiteral("20200101-000000-000-0123456789ab.png") };
    expectedHistory.sort();
    QStringList expectedThumbnails = thumbnails + QStringList { QStringLiteral("notes.txt") };
    expectedThumbnails.sort();
    EXPECT_EQ(folderEntries(fixture.folder), expectedHistory);
    EXPECT_EQ(folderEntries(fixture.thumbnails), expectedThumbnails);
    // The extra picture stays on disk but does not become an item.
    ASSERT_EQ(library->items().size(), 1u);
    EXPECT_EQ(library->items()[0].sha256, kept.sha256);
}

TEST(ScreenshotLibraryFiles, ABurstLeavesThumbnailsOnlyForTheShotsKept)
{
    // Imports queued faster than the library takes them, as a burst from the folder comes: the
    // thumbnails of the shots the count limit removes go with them, none is made after.
    LibraryFixture fixture(QStringLiteral("burst-thumbnails"));
    auto library = fixture.open(ScreenshotRetention::untilCleared, { 5, std::int64_t(1) << 30 });
    // The queued imports hold this bare pointer, so the library has to outlive them; the settling
    // below makes sure they have run before it goes.
    ScreenshotLibrary* shots = library.get();
    for (int i = 0; i < 9; ++i) {
        QImage picture = testPicture({ 300, 200 });
        // One pixel with its red set to i makes nine different files. Equal ones would share a
        // hash and count as a single shot.
        picture.setPixel(0, 0, qRgb(i, 0, 0));
        const QByteArray png = encoded(picture, "png");
        // Data and picture are captured by value, since the loop's own copies are gone by the time
        // the queue gets to them.
        shots->queue().async([shots, png, picture] {
            shots->importData(png, QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder, QStringLiteral("Screenshot.png"), picture);
        });
    }
    LibraryFixture::settle(*library);
    LibraryFixture::settle(*library);
    ASSERT_EQ(library->items().size(), 5u);
    QStringList expected;
    // Two thumbnails for each of the 5 shots kept, 10 files in all; one more would belong to one
    // of the 4 pushed out.
    for (const ScreenshotItem& item : library->items())
        expected << item.sha256 + QStringLiteral("-1400.jpg") << item.sha256 + QStringLiteral("-160.png");
    expected.sort();
    EXPECT_EQ(folderEntries(fixture.thumbnails), expected);
}
