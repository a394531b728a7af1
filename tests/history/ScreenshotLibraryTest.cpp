/*
 * Drives a screenshot library through a scratch folder and checks three things after each step:
 * what the call returned, what lies on disk, and which log lines came out. A test opens a library
 * from a LibraryFixture, imports generated pictures whose seed decides their bytes, and moves the
 * fixture's `now` to age them. Cleanups, deletes and clears report through callbacks, so a test
 * settles the library before it reads what they set. Taking the log also empties it, so tests take
 * it once before the step they mean to check. Expected file lists are exact, so a stray or
 * left-over file fails them too.
 */
#include "history/ScreenshotLibrary.h"
#include "history/Sha256.h"
#include "platform/SerialQueue.h"
#include "support/LibraryFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace pixoranda;
using namespace pixoranda::test;
using Outcome = ScreenshotLibrary::ImportResult::Outcome;
using Kind = ScreenshotHistoryLog::Kind;

namespace {

// The text is handed over as a begin and end pointer, so its length comes from the byte array and
// not from a terminator. The parser throws on malformed text, so a damaged index fails the test
// instead of reading as empty.
nlohmann::json readIndex(const LibraryFixture& fixture)
{
    const QByteArray text = readFile(fixture.indexPath());
    return nlohmann::json::parse(text.constData(), text.constData() + text.size());
}

// Keeps the order of the log and drops the kinds, so one comparison checks the wording, the order
// and the number of lines together.
QStringList messages(const std::vector<ScreenshotHistoryLog::Entry>& entries)
{
    QStringList list;
    for (const auto& entry : entries)
        list << entry.message;
    return list;
}

}

TEST(ScreenshotLibrary, AnImportWritesThePictureAndListsItInTheIndex)
{
    LibraryFixture fixture(QStringLiteral("import"));
    auto library = fixture.open();
    const QByteArray png = pngBytes(1, { 40, 30 });
    const auto result = fixture.import(*library, png);

    // An assertion that leaves the test at once, because the next line dereferences the optional
    // item.
    ASSERT_EQ(result.outcome, Outcome::added);
    const ScreenshotItem& item = *result.item;
    const QString sha = sha256Hex(png);
    // The file name carries local time to the millisecond while the index holds UTC to the second.
    // Converting here the same way lets the test pass in any time zone.
    const QString stamp = QLocale::c().toString(fixture.now.toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    EXPECT_EQ(item.file, stamp + QLatin1Char('-') + sha.left(12) + QStringLiteral(".png"));
    EXPECT_EQ(item.sha256, sha);
    EXPECT_EQ(item.pixelWidth, 40);
    EXPECT_EQ(item.pixelHeight, 30);
    EXPECT_EQ(item.bytes, png.size());
    EXPECT_EQ(readFile(fixture.folder + QLatin1Char('/') + item.file), png);
    // The picture's name begins with the year's digits and so sorts ahead of "index.json". With
    // the whole list compared, a temporary file left by the save would show up.
    EXPECT_EQ(folderEntries(fixture.folder), (QStringList { item.file, QStringLiteral("index.json") }));
    // In Qt's permission bits 0x0070 is the group's and 0x0007 everyone else's, so a zero result
    // means that neither may read, write or enter.
    EXPECT_EQ(QFileInfo(fixture.folder).permissions() & 0x0077, 0) << "the folder is the user's alone";

    const nlohmann::json index = readIndex(fixture);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0]["date"], "2025-01-07T13:15:03Z");
    EXPECT_EQ(index[0]["source"], "screenshotFolder");
    EXPECT_EQ(index[0]["originalName"], "Screenshot.png");
    EXPECT_EQ(library->items(), std::vector<ScreenshotItem> { item });

    const auto log = fixture.takeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, Kind::screenshotFolder);
    EXPECT_EQ(log[0].message, QStringLiteral("Added Screenshot.png 40×30 (0 KB, %1)").arg(sha.left(12)));

    // A fresh library reads the same item back, its date to the second.
    auto reopened = fixture.open();
    ASSERT_EQ(reopened->items().size(), 1u);
    // Only the date is replaced in the copy, so every other field has to survive the trip through
    // the index unchanged.
    ScreenshotItem expected = item;
    expected.date = QDateTime(QDate(2025, 1, 7), QTime(13, 15, 3), Qt::UTC);
    EXPECT_EQ(reopened->items()[0], expected);
}

TEST(ScreenshotLibrary, OutsideNamesGoIntoTheirLinesEscapedAndAsTheyAre)
{
    // A file name is outside text: a "%2" in it is not filled in by the numbers after it, and a line
    // break or a control character cannot start a forged line.
    struct Case { const char16_t* name; const char16_t* shown; };
    // Raised before its first use, it gives each case a folder and a picture of its own, so no
    // case meets the duplicate of another.
    int seed = 0;
    for (const auto& [name, shown] : std::initializer_list<Case> {
             { u"Screenshot %2 %1.png", u"Screenshot %2 %1.png" },
             { u"Screenshot a\n2025-01-07 13:15:03.250  [warning]  forged.png", u"Screenshot a\\n2025-01-07 13:15:03.250  [warning]  forged.png" },
             { u"Screenshot \x1b[31m\u2029%5.png", u"Screenshot \\x1b[31m\\u2029%5.png" } }) {
        LibraryFixture fixture(QStringLiteral("escaped-%1").arg(++seed));
        auto library = fixture.open();
        const QByteArray png = pngBytes(seed, { 40, 30 });
        const QString hash = sha256Hex(png).left(12);
        fixture.import(*library, png, QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder, QString::fromUtf16(name));
        // The same bytes again, so that the duplicate line, which also quotes the name, is checked
        // for escaping as well.
        fixture.import(*library, png, QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder, QString::fromUtf16(name));
        // Both values go into one arg() call, which fills the markers in a single pass. Chained
        // calls would scan the name that was just inserted: for "Screenshot %2 %1.png" the hash
        // would land on the %1 inside the name.
        EXPECT_EQ(messages(fixture.takeLog()),
            (QStringList { QStringLiteral("Added %1 40×30 (0 KB, %2)").arg(QString::fromUtf16(shown), hash),
                QStringLiteral("Screenshot folder: %1 is already in history (%2, first from Screenshot folder)")
                    .arg(QString::fromUtf16(shown), hash) }));
    }
}

TEST(ScreenshotLibrary, TheSameBytesTwiceAreADuplicateThatWritesNothing)
{
    LibraryFixture fixture(QStringLiteral("duplicate"));
    auto library = fixture.open();
    const QByteArray png = pngBytes(2);
    // The capture comes in under another source and name than the second import, so the duplicate
    // line can show that it names the source that came first.
    const auto first = fixture.import(*library, png, QStringLiteral("png"), ScreenshotItem::Source::pixoranda,
        QStringLiteral("Pixoranda area capture"));
    const QByteArray index = readFile(fixture.indexPath());
    const QStringList files = folderEntries(fixture.folder);
    fixture.takeLog();

    // Extension, source and name all differ from the first import; the bytes alone decide that it
    // is a duplicate. Without a name the log line says "image" in its place.
    const auto second = fixture.import(*library, png, QStringLiteral("jpg"), ScreenshotItem::Source::screenshotFolder, std::nullopt);
    EXPECT_EQ(second.outcome, Outcome::duplicate);
    // A duplicate hands back the item already held, with its first name, source and date, and not
    // one made from the new arguments.
    EXPECT_EQ(second.item, first.item);
    EXPECT_EQ(readFile(fixture.indexPath()), index);
    EXPECT_EQ(folderEntries(fixture.folder), files);
    const auto log = fixture.takeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, Kind::duplicate);
    EXPECT_EQ(log[0].message, QStringLiteral("Screenshot folder: image is already in history (%1, first from Pixoranda)")
                                  .arg(first.item->shortHash()));
}

TEST(ScreenshotLibrary, ADuplicateWhosePictureWasDeletedWritesItAgain)
{
    LibraryFixture fixture(QStringLiteral("restore"));
    auto library = fixture.open();
    const QByteArray png = pngBytes(3);
    const auto first = fixture.import(*library, png);
    const QString path = fixture.folder + QLatin1Char('/') + first.item->file;
    QFile::remove(path);

    const auto again = fixture.import(*library, png);
    // Writing the picture back does not make it a new item: the outcome stays duplicate, and the
    // file returns under the name the held item has.
    EXPECT_EQ(again.outcome, Outcome::duplicate);
    EXPECT_EQ(readFile(path), png);
    EXPECT_EQ(library->pngData(*first.item), png);
}

TEST(ScreenshotLibrary, ExtensionsAreCheckedAndLowerCased)
{
    // A null suffix marks an extension that must be refused. An empty extension is accepted and
    // becomes ".png", five characters still pass and seven do not, and the last case is "pn" with
    // an accented e, a letter outside ASCII.
    struct Case { const char* ext; const char* suffix; };
    LibraryFixture fixture(QStringLiteral("extensions"));
    auto library = fixture.open();
    // Each case takes the next seed, 11 to 20, because a repeated picture would come back as a
    // duplicate whatever its extension.
    int seed = 10;
    for (const auto& [ext, suffix] : std::initializer_list<Case> {
             { "", ".png" }, { "JPG", ".jpg" }, { "heic", ".heic" }, { "tiff5", ".tiff5" },
             { "p/ng", nullptr }, { "../x", nullptr }, { "toolong", nullptr }, { ".png", nullptr }, { "p ng", nullptr },
             { "pn\xc3\xa9", nullptr } }) {
        const auto result = fixture.import(*library, pngBytes(++seed), QString::fromUtf8(ext));
        if (suffix) {
            ASSERT_EQ(result.outcome, Outcome::added) << ext;
            EXPECT_TRUE(result.item->file.endsWith(QLatin1String(suffix))) << result.item->file.toStdString();
        } else {
            EXPECT_EQ(result.outcome, Outcome::failed) << ext;
            // The bytes are a real picture here; a refused extension gives the same reason as
            // bytes that are no image.
            EXPECT_EQ(result.reason, QStringLiteral("not an image")) << ext;
        }
    }
    EXPECT_EQ(library->items().size(), 4u);
}

TEST(ScreenshotLibrary, BytesThatAreNoImageWriteNothingAndLogNothing)
{
    LibraryFixture fixture(QStringLiteral("not-an-image"));
    auto library = fixture.open();
    const auto result = fixture.import(*library, QByteArray("hello, this is text"));
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_EQ(result.reason, QStringLiteral("not an image"));
    // Neither opening the library nor a refused import creates the folder; it has to wait for
    // something to store.
    EXPECT_FALSE(QFileInfo::exists(fixture.folder));
    EXPECT_TRUE(fixture.takeLog().empty());
}

TEST(ScreenshotLibrary, AgeCutOffIsStrictAndUntilClearedKeepsEverything)
{
    LibraryFixture fixture(QStringLiteral("age"));
    auto library = fixture.open(ScreenshotRetention::oneHour);
    const QDateTime start = fixture.now;
    fixture.import(*library, pngBytes(20));            // will be 3601 s old
    fixture.now = start.addSecs(1);
    const auto atCutOff = fixture.import(*library, pngBytes(21)); // exactly 3600 s old
    // The ages are now 3601 and 3600 seconds against a limit of 3600. An item goes when its age is
    // above the limit, so the second one stays.
    fixture.now = start.addSecs(3601);
    fixture.takeLog();

    // Starts at -1 so that a callback that never ran can be told from one that reported 0.
    int removed = -1;
    library->runCleanup(QStringLiteral("hourly"), [&](int n) { removed = n; });
    LibraryFixture::settle(*library);
    EXPECT_EQ(removed, 1);
    ASSERT_EQ(library->items().size(), 1u);
    EXPECT_EQ(library->items()[0], *atCutOff.item);
    EXPECT_EQ(messages(fixture.takeLog()), QStringList { QStringLiteral("Cleanup (hourly): removed 1 old shot(s); 1 left, 0 KB") });

    // Until cleared: nothing goes for age, even much later; the same setting again still cleans up.
    fixture.now = start.addDays(400);
    // The remaining shot is 400 days old by now and still stays. This change must also log
    // nothing, since the log taken further down holds a single line.
    library->setRetention(ScreenshotRetention::untilCleared);
    LibraryFixture::settle(*library);
    EXPECT_EQ(library->items().size(), 1u);
    library->setRetention(ScreenshotRetention::oneHour);
    LibraryFixture::settle(*library);
    EXPECT_TRUE(library->items().empty());
    EXPECT_EQ(messages(fixture.takeLog()), QStringList { QStringLiteral("Cleanup (setting changed): removed 1 old shot(s); 0 left, 0 KB") });
    // Removing the last shot leaves the index file in place, holding an empty list.
    EXPECT_EQ(folderEntries(fixture.folder), QStringList { QStringLiteral("index.json") });
}

TEST(ScreenshotLibrary, TheHundredAndFirstImportRemovesTheOldest)
{
    LibraryFixture fixture(QStringLiteral("count"));
    auto library = fixture.open();
    std::optional<ScreenshotItem> oldest;
    for (int i = 0; i < 101; ++i) {
        // A second between imports gives each item a date of its own, so there is no doubt which
        // one is the oldest.
        fixture.now = fixture.now.addSecs(1);
        const auto result = fixture.import(*library, pngBytes(100 + i));
        ASSERT_EQ(result.outcome, Outcome::added);
        if (i == 0)
            oldest = result.item;
    }
    EXPECT_EQ(library->items().size(), 100u);
    EXPECT_FALSE(QFileInfo::exists(fixture.folder + QLatin1Char('/') + oldest->file));
    EXPECT_EQ(folderEntries(fixture.folder).size(), 101); // 100 pictures and the index
    const QStringList log = messages(fixture.takeLog());
    ASSERT_GE(log.size(), 2);
    // The cleanup line is the last but one, which is why the size is asserted first. The match
    // stops before the total in KB, which depends on how well the pictures compress.
    EXPECT_TRUE(log[log.size() - 2].startsWith(QStringLiteral("Cleanup (add): removed 1 old shot(s); 100 left, "))) << log[log.size() - 2].toStdString();
    EXPECT_TRUE(log.back().startsWith(QStringLiteral("Added "))) << "the cleanup line comes first";
    EXPECT_EQ(readIndex(fixture).size(), 100u);
}

TEST(ScreenshotLibrary, SizeCountsBytesOrTheFileOnDisk)
{
    // Two entries claim 600 MiB each: together past 1 GiB, so the older one goes at launch.
    LibraryFixture fixture(QStringLiteral("size-bytes"));
    QDir().mkpath(fixture.folder);
    nlohmann::json index = nlohmann::json::array();
    for (int i = 0; i < 2; ++i) {
        const QByteArray png = pngBytes(200 + i);
        const QString file = QStringLiteral("shot-%1.png").arg(i);
        writeFile(fixture.folder + QLatin1Char('/') + file, png);
        // Both entries have the same date, so their place in the index decides: the first counts
        // as the newer. 600 << 20 is 629,145,600 bytes, and two of them make 1,258,291,200 against
        // a limit of 1,073,741,824. The files themselves are tiny, so the removal shows that the
        // recorded size is what counts.
        index.push_back({ { "file", file.toStdString() }, { "sha256", sha256Hex(png).toStdString() }, { "source", "pixoranda" },
            { "date", "2025-01-07T13:00:00Z" }, { "pixelWidth", 8 }, { "pixelHeight", 6 }, { "bytes", 600 << 20 } });
    }
    writeFile(fixture.indexPath(), QByteArray::fromStdString(index.dump()));
    auto library = fixture.open();
    ASSERT_EQ(library->items().size(), 1u);
    EXPECT_EQ(library->items()[0].file, QStringLiteral("shot-0.png"));
    EXPECT_FALSE(QFileInfo::exists(fixture.folder + QStringLiteral("/shot-1.png")));
    // The size that is left is the recorded one: 600 MiB is 600 × 1024 = 614400 KB.
    EXPECT_EQ(messages(fixture.takeLog()), QStringList { QStringLiteral("Cleanup (launch): removed 1 old shot(s); 1 left, 614400 KB") });

    // Without "bytes" the size on disk counts.
    LibraryFixture onDisk(QStringLiteral("size-disk"));
    QDir().mkpath(onDisk.folder);
    index = nlohmann::json::array();
    qint64 firstSize = 0;
    for (int i = 0; i < 2; ++i) {
        const QByteArray png = pngBytes(300 + i, { 64, 64 });
        // Keeps the size of the first picture alone; the limit below is built from it.
        firstSize = i == 0 ? png.size() : firstSize;
        const QString file = QStringLiteral("shot-%1.png").arg(i);
        writeFile(onDisk.folder + QLatin1Char('/') + file, png);
        index.push_back({ { "file", file.toStdString() }, { "sha256", sha256Hex(png).toStdString() }, { "source", "pixoranda" },
            { "date", "2025-01-07T13:00:00Z" }, { "pixelWidth", 64 }, { "pixelHeight", 64 } });
    }
    writeFile(onDisk.indexPath(), QByteArray::fromStdString(index.dump()));
    // One byte more than the first picture: that one fits, and the second takes the total over the
    // limit. Age is switched off and the count limit is 100, so size alone can remove anything.
    auto small = onDisk.open(ScreenshotRetention::untilCleared, { 100, firstSize + 1 });
    ASSERT_EQ(small->items().size(), 1u);
    EXPECT_EQ(small->items()[0].file, QStringLiteral("shot-0.png"));
}

TEST(ScreenshotLibrary, AnImportPastTheSizeLimitIsAddedThenRemovedWithoutAPicture)
{
    LibraryFixture fixture(QStringLiteral("oversize"));
    // The limit of 64 bytes is smaller than the picture by itself, so not even the newest item is
    // spared when it is too large.
    auto library = fixture.open(ScreenshotRetention::untilCleared, { 100, 64 });
    const auto result = fixture.import(*library, pngBytes(5, { 100, 100 }));
    EXPECT_EQ(result.outcome, Outcome::added);
    EXPECT_TRUE(library->items().empty());
    EXPECT_EQ(folderEntries(fixture.folder), QStringList { QStringLiteral("index.json") });
    // An empty array and not null: the index must remain a list that the next launch can read.
    EXPECT_EQ(readIndex(fixture), nlohmann::json::array());
}

TEST(ScreenshotLibrary, NothingToRemoveWritesAndLogsNothing)
{
    LibraryFixture fixture(QStringLiteral("nothing"));
    auto library = fixture.open(ScreenshotRetention::oneDay);
    fixture.import(*library, pngBytes(6));
    QFile::remove(fixture.indexPath()); // any save would bring it back
    fixture.takeLog();
    int removed = -1;
    library->runCleanup(QStringLiteral("hourly"), [&](int n) { removed = n; });
    LibraryFixture::settle(*library);
    // The callback runs even when there was nothing to do, and reports 0.
    EXPECT_EQ(removed, 0);
    EXPECT_FALSE(QFileInfo::exists(fixture.indexPath()));
    EXPECT_TRUE(fixture.takeLog().empty());
}

TEST(ScreenshotLibrary, DeleteAndClear)
{
    LibraryFixture fixture(QStringLiteral("delete"));
    auto library = fixture.open();
    const auto kept = fixture.import(*library, pngBytes(7));
    const auto gone = fixture.import(*library, pngBytes(8));
    fixture.takeLog();

    bool completed = false;
    // The item is passed by value of its fields, as the import returned it, and the library has to
    // find its own entry from that.
    library->deleteItem(*gone.item, [&] { completed = true; });
    LibraryFixture::settle(*library);
    EXPECT_TRUE(completed);
    EXPECT_EQ(library->items(), std::vector<ScreenshotItem> { *kept.item });
    EXPECT_FALSE(QFileInfo::exists(fixture.folder + QLatin1Char('/') + gone.item->file));
    EXPECT_EQ(messages(fixture.takeLog()), QStringList { QStringLiteral("Deleted ") + gone.item->file + QStringLiteral(" from history") });

    // An item no longer held: nothing changes, nothing is logged, the completion still runs.
    const QByteArray index = readFile(fixture.indexPath());
    // Reset, or the true left by the first delete would hide a completion that did not run this
    // time.
    completed = false;
    library->deleteItem(*gone.item, [&] { completed = true; });
    LibraryFixture::settle(*library);
    EXPECT_TRUE(completed);
    EXPECT_EQ(readFile(fixture.indexPath()), index);
    EXPECT_TRUE(fixture.takeLog().empty());

    int cleared = -1;
    library->clear([&](int n) { cleared = n; });
    LibraryFixture::settle(*library);
    EXPECT_EQ(cleared, 1);
    // Clearing an empty history still reports and logs a count of 0, unlike a cleanup that finds
    // nothing, which stays silent.
    library->clear([&](int n) { cleared = n; });
    LibraryFixture::settle(*library);
    EXPECT_EQ(cleared, 0);
    EXPECT_TRUE(library->items().empty());
    EXPECT_EQ(readIndex(fixture), nlohmann::json::array());
    EXPECT_EQ(folderEntries(fixture.folder), QStringList { QStringLiteral("index.json") });
    EXPECT_EQ(messages(fixture.takeLog()),
        (QStringList { QStringLiteral("Cleared history (1 shot(s))"), QStringLiteral("Cleared history (0 shot(s))") }));
}

TEST(ScreenshotLibrary, AFailedIndexSaveUndoesTheImport)
{
    LibraryFixture fixture(QStringLiteral("save-fails"));
    auto library = fixture.open();
    fixture.import(*library, pngBytes(9));
    // A copy taken before the failing import, so that a change to the library's own list cannot
    // change what it is compared with.
    const std::vector<ScreenshotItem> before = library->items();
    // Nothing can be renamed over a folder that holds a file.
    QFile::remove(fixture.indexPath());
    // Turns the index path into a folder with something in it, so putting a new index in place
    // fails while pictures can still be written beside it.
    QDir().mkpath(fixture.indexPath() + QStringLiteral("/blocker"));
    fixture.takeLog();

    const auto result = fixture.import(*library, pngBytes(10));
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_FALSE(result.reason.isEmpty());
    EXPECT_EQ(library->items(), before);
    // The new picture must be gone again: a file without an entry would stay in the folder
    // unlisted. The "index.json" in this list is the blocking folder.
    EXPECT_EQ(folderEntries(fixture.folder), (QStringList { before[0].file, QStringLiteral("index.json") }));
    const auto log = fixture.takeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, Kind::warning);
    EXPECT_TRUE(log[0].message.startsWith(QStringLiteral("Couldn't save to history: "))) << log[0].message.toStdString();

    // The same bytes are not held, so once the index can be written they import.
    QDir(fixture.indexPath()).removeRecursively();
    // The outcome must be added. Had the failed import left its hash behind, the same bytes would
    // come back as a duplicate.
    EXPECT_EQ(fixture.import(*library, pngBytes(10)).outcome, Outcome::added);
}

TEST(ScreenshotLibrary, AnEntryWhosePictureIsGoneDisappearsAtLaunch)
{
    LibraryFixture fixture(QStringLiteral("gone"));
    // Declared outside the block because the item is needed after the first library has been
    // closed at the block's end.
    std::optional<ScreenshotItem> gone;
    {
        auto library = fixture.open();
        fixture.import(*library, pngBytes(11));
        gone = fixture.import(*library, pngBytes(12)).item;
    }
    fixture.takeLog();
    QFile::remove(fixture.folder + QLatin1Char('/') + gone->file);
    auto library = fixture.open();
    EXPECT_EQ(library->items().size(), 1u);
    // The entry is dropped from the file as well as from memory, so opening the library has
    // already saved the shorter index.
    EXPECT_EQ(readIndex(fixture).size(), 1u);
    EXPECT_TRUE(fixture.takeLog().empty()) << "a missing picture is no fault";
}
