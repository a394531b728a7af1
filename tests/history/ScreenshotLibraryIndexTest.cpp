/*
 * Feeds the library indexes that are hostile, malformed or damaged and checks what it makes of
 * them. Single bad entries are skipped with one warning, while an index that cannot be read as a
 * whole is copied aside before a new one is written. Shots lost from a damaged index are taken
 * back from their pictures. The tests write index.json by hand, open a library through the fixture
 * and then compare items, files and log. The fixture's clock decides which dates count as old, so
 * the dates in the entries have to fit it.
 */
#include "history/ScreenshotLibrary.h"
#include "history/Sha256.h"
#include "support/LibraryFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace pixoranda;
using namespace pixoranda::test;
using Kind = ScreenshotHistoryLog::Kind;

namespace {

// Builds an entry that is valid in all its fields unless the caller passes something odd. The date
// is taken as raw text so that unusual forms reach the parser unchanged.
nlohmann::json entry(const QString& file, const QString& sha256, const char* date)
{
    return { { "file", file.toStdString() }, { "sha256", sha256.toStdString() }, { "source", "screenshotFolder" },
        { "date", date }, { "pixelWidth", 8 }, { "pixelHeight", 6 } };
}

}

TEST(ScreenshotLibraryIndex, AHostileIndexNeverReachesOutsideTheFolder)
{
    LibraryFixture fixture(QStringLiteral("hostile"));
    const QString outside = QFileInfo(fixture.folder).absolutePath() + QStringLiteral("/outside");
    QDir().mkpath(fixture.folder);
    QDir().mkpath(outside);
    const QByteArray sentinel = pngBytes(1);
    const QByteArray linked = pngBytes(2);
    writeFile(outside + QStringLiteral("/outside.png"), sentinel);
    writeFile(outside + QStringLiteral("/linked.png"), linked);
    // A plain name inside the folder that leads out of it: looking only for slashes and dots in
    // the name would let it through.
    QFile::link(outside + QStringLiteral("/linked.png"), fixture.folder + QStringLiteral("/link.png"));
    const QByteArray good = pngBytes(3);
    const QByteArray other = pngBytes(4);
    writeFile(fixture.folder + QStringLiteral("/good.png"), good);
    writeFile(fixture.folder + QStringLiteral("/other.png"), other);
    writeFile(fixture.folder + QStringLiteral("/dup.png"), good);
    writeFile(fixture.folder + QStringLiteral("/.hidden"), good);

    // Hostile entries are dated long ago: were any taken in, the launch cleanup would delete "its" file.
    const char* old = "2020-01-01T00:00:00Z";
    const char* recent = "2025-01-07T14:14:00.5+01:00"; // an offset and a fraction: a minute old
    // The malformed copies name a real file with its right hash, so the one spoiled field is the
    // only reason to refuse them. A valid entry for the same file comes later and must still be
    // accepted: a refused entry must not reserve its name or hash.
    nlohmann::json wrongWidth = entry(QStringLiteral("other.png"), sha256Hex(other), old);
    wrongWidth["pixelWidth"] = "8";
    nlohmann::json negativeBytes = entry(QStringLiteral("other.png"), sha256Hex(other), old);
    negativeBytes["bytes"] = -1;
    nlohmann::json unknownSource = entry(QStringLiteral("other.png"), sha256Hex(other), old);
    unknownSource["source"] = "camera";
    nlohmann::json noDate = entry(QStringLiteral("other.png"), sha256Hex(other), old);
    noDate.erase("date");
    // 45 minutes before the fixture's time, so still within the one hour of retention used below.
    nlohmann::json goodEntry = entry(QStringLiteral("good.png"), sha256Hex(good), "2025-01-07T12:30:00Z");
    goodEntry["bytes"] = good.size();
    // Keys the library does not know must not cost the entry its place.
    goodEntry["extra"] = { { "ignored", true } };
    // Of these 14 elements only goodEntry and the later other.png are valid, which leaves the 12
    // in the warning. dup.png is refused because good.png already holds its hash, and the first
    // plain other.png because its hash is in capitals. The name with the zero byte is passed with
    // its length, 8, as it would otherwise end at "nul".
    const nlohmann::json index = nlohmann::json::array({
        entry(QStringLiteral("../outside/outside.png"), sha256Hex(sentinel), old),
        entry(outside + QStringLiteral("/outside.png"), sha256Hex(sentinel), old),
        entry(QStringLiteral("link.png"), sha256Hex(linked), old),
        entry(QStringLiteral(".hidden"), sha256Hex(good), old),
        goodEntry,
        entry(QStringLiteral("dup.png"), sha256Hex(good), old),
        entry(QStringLiteral("other.png"), sha256Hex(other).toUpper(), old),
        wrongWidth, negativeBytes, unknownSource, noDate,
        entry(QStringLiteral("other.png"), sha256Hex(other), recent),
        entry(QString::fromUtf8("nul\0.png", 8), sha256Hex(sentinel), old),
        42,
    });
    writeFile(fixture.indexPath(), QByteArray::fromStdString(index.dump()));

    auto library = fixture.open(ScreenshotRetention::oneHour);
    ASSERT_EQ(library->items().size(), 2u);
    // The order of the index stands: good.png comes first although its date, 12:30, is earlier
    // than the 13:14 of other.png.
    EXPECT_EQ(library->items()[0].file, QStringLiteral("good.png"));
    EXPECT_EQ(library->items()[1].file, QStringLiteral("other.png"));
    EXPECT_EQ(library->items()[1].date, QDateTime(QDate(2025, 1, 7), QTime(13, 14, 0, 500), Qt::UTC));
    const auto log = fixture.takeLog();
    // One line for all the skipped entries, however many there are, so that a bad index cannot
    // flood the log.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, Kind::warning);
    EXPECT_EQ(log[0].message, QStringLiteral("Skipped 12 unreadable history index entries"));

    // What hostile entries name is never read or handed out either.
    for (const QString& file : { QStringLiteral("../outside/outside.png"), outside + QStringLiteral("/outside.png"),
             QStringLiteral("link.png"), QStringLiteral(".hidden") }) {
        // Made by hand, this item never passed the checks on the index. Reading, thumbnails and
        // deletion therefore each have to check the name themselves.
        ScreenshotItem hostile { file, sha256Hex(sentinel), ScreenshotItem::Source::pixoranda, fixture.now, {}, 8, 6, {} };
        EXPECT_FALSE(library->pngData(hostile)) << file.toStdString();
        EXPECT_FALSE(library->thumbnail(hostile, 160)) << file.toStdString();
        library->deleteItem(hostile);
    }
    library->clear();
    LibraryFixture::settle(*library);

    // Neither the launch, the deletions nor the clearing may have followed a name or a link out of
    // the folder. The link itself stays as well, as it was never an item.
    EXPECT_EQ(readFile(outside + QStringLiteral("/outside.png")), sentinel);
    EXPECT_EQ(readFile(outside + QStringLiteral("/linked.png")), linked);
    EXPECT_TRUE(QFileInfo(fixture.folder + QStringLiteral("/link.png")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(fixture.folder + QStringLiteral("/good.png")));
    EXPECT_FALSE(QFileInfo::exists(fixture.folder + QStringLiteral("/other.png")));
}

TEST(ScreenshotLibraryIndex, AnIndexThatIsNoArrayIsKeptAsBad)
{
    struct Case { const char* name; QByteArray contents; };
    // The last case is well-formed JSON, but nested 100000 deep. It has to be turned down like the
    // others instead of using up the stack.
    for (const auto& [name, contents] : std::initializer_list<Case> {
             { "object", R"({"file": "a.png"})" }, { "not-json", "[{\"file\": " }, { "empty", "" },
             { "deep", QByteArray(100000, '[') + QByteArray(100000, ']') } }) {
        // A folder for each case, so the name index.json.bad is free every time.
        LibraryFixture fixture(QStringLiteral("bad-") + QLatin1String(name));
        QDir().mkpath(fixture.folder);
        writeFile(fixture.folder + QStringLiteral("/kept.png"), pngBytes(1));
        writeFile(fixture.indexPath(), contents);

        auto library = fixture.open();
        EXPECT_TRUE(library->items().empty()) << name;
        // The copy must match byte for byte, the empty index included, and only then does a fresh,
        // empty list take the old one's place.
        EXPECT_EQ(readFile(fixture.indexPath() + QStringLiteral(".bad")), contents) << name;
        EXPECT_EQ(readFile(fixture.indexPath()), "[]") << name;
        // The picture does not become an item here, but it must not be deleted for that.
        EXPECT_TRUE(QFileInfo::exists(fixture.folder + QStringLiteral("/kept.png"))) << name;
        const auto log = fixture.takeLog();
        ASSERT_EQ(log.size(), 1u) << name;
        EXPECT_EQ(log[0].kind, Kind::warning);
        EXPECT_TRUE(log[0].message.endsWith(QStringLiteral("; kept it as index.json.bad"))) << log[0].message.toStdString();
    }
}

TEST(ScreenshotLibraryIndex, ADamagedIndexIsKeptAndItsShotsAreTakenBackInOrder)
{
    LibraryFixture fixture(QStringLiteral("damaged"));
    std::vector<ScreenshotItem> imported;
    {
        auto library = fixture.open();
        for (int i = 0; i < 10; ++i) {
            fixture.now = fixture.now.addSecs(1);
            // The clock moves on a second per shot, which gives the ten shots distinct dates and
            // so a definite order to be restored.
            fixture.import(*library, pngBytes(500 + i), QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder,
                QStringLiteral("Screenshot %1.png").arg(i));
        }
        imported = library->items();
    }
    // Compares by file name and hash only, because a shot taken back from its picture need not
    // have its other fields, such as the original name.
    const auto files = [](const std::vector<ScreenshotItem>& items) {
        std::vector<std::string> list;
        for (const ScreenshotItem& item : items)
            list.push_back((item.file + QLatin1Char(' ') + item.sha256).toStdString());
        return list;
    };

    // Each damage is kept under a name of its own; the shots before it come back whole, the rest
    // from their pictures.
    struct Case { const char* damage; QString keptAs; };
    const std::vector<Case> cases { { "cut at 60 %", QStringLiteral("index.json.bad") },
        { "cut at 60 % again", QStringLiteral("index.json.bad.2") }, { "a bad byte", QStringLiteral("index.json.bad.3") } };
    std::vector<QByteArray> damaged;
    for (const auto& [damage, keptAs] : cases) {
        // From the second round on, this is the index that the previous recovery wrote, so
        // recovering has to work on its own output too.
        QByteArray index = readFile(fixture.indexPath());
        if (damaged.size() < 2) {
            // Keeps roughly the first six of the ten entries and breaks off in the middle of the
            // text, so the file as a whole no longer parses.
            index.truncate(index.size() * 6 / 10);
        } else {
            // The search starts halfway, so the entries before that stay whole. The key with its
            // quotes takes 8 characters, and in compact JSON a colon and a quote follow, so the
            // hash begins at offset 10 and offset 12 is its third character. JSON allows no raw
            // control byte inside a string.
            const qsizetype quote = index.indexOf("\"sha256\"", index.size() / 2);
            index[quote + 12] = '\x01'; // a control byte inside a hash: that entry no longer reads
        }
        writeFile(fixture.indexPath(), index);
        damaged.push_back(index);
        fixture.takeLog();

        auto library = fixture.open();
        EXPECT_EQ(files(library->items()), files(imported)) << damage;
        // The newest shot is first in the index, before any of the damage, so it must keep the
        // original name that a picture alone might not give back.
        EXPECT_EQ(library->items().front().originalName, imported.front().originalName) << damage << ": a whole entry";
        // Checks the earlier copies again as well: by the third round .bad, .bad.2 and .bad.3 must
        // all hold what was put there.
        for (size_t i = 0; i < damaged.size(); ++i)
            EXPECT_EQ(readFile(fixture.folder + QLatin1Char('/') + cases[i].keptAs), damaged[i]) << damage << " " << i;
        const auto log = fixture.takeLog();
        ASSERT_GE(log.size(), 1u) << damage;
        EXPECT_TRUE(log[0].message.endsWith(QStringLiteral("; kept it as ") + keptAs)) << log[0].message.toStdString();
        // What was taken back is an index again.
        EXPECT_EQ(nlohmann::json::parse(readFile(fixture.indexPath()).toStdString()).size(), imported.size()) << damage;
    }
}

TEST(ScreenshotLibraryIndex, ADamagedIndexThatCannotBeKeptAsideIsNeitherSavedOverNorOverwritesAnOlderCopy)
{
    LibraryFixture fixture(QStringLiteral("damaged-no-room"));
    {
        auto library = fixture.open();
        fixture.import(*library, pngBytes(800));
    }
    // 20 bytes cannot hold even one hash, so no entry survives and the picture is the only source
    // left.
    const QByteArray damaged = readFile(fixture.indexPath()).left(20);
    writeFile(fixture.indexPath(), damaged);
    const auto keptName = [&](int number) {
        return fixture.indexPath() + (number == 1 ? QStringLiteral(".bad") : QStringLiteral(".bad.%1").arg(number));
    };
    // Takes up all the names from .bad to .bad.999. The content of each is its own number, so an
    // overwritten copy would show.
    for (int number = 1; number <= 999; ++number)
        writeFile(keptName(number), QByteArray::number(number));
    fixture.takeLog();

    auto library = fixture.open();
    EXPECT_EQ(library->items().size(), 1u) << "taken back from its picture";
    const auto log = fixture.takeLog();
    ASSERT_GE(log.size(), 1u);
    EXPECT_TRUE(log[0].message.contains(QStringLiteral("couldn't keep it aside"))) << log[0].message.toStdString();
    fixture.now = fixture.now.addSecs(1);
    // New shots are still accepted, but they must not be saved: with no copy put aside, the
    // damaged file is the only one there is, and writing the index would destroy it.
    EXPECT_EQ(fixture.import(*library, pngBytes(801)).outcome, ScreenshotLibrary::ImportResult::Outcome::added);
    EXPECT_EQ(library->items().size(), 2u) << "the history goes on in memory";
    EXPECT_EQ(readFile(fixture.indexPath()), damaged);
    // Looks at both ends of the range, where a search for a free name would begin and give up.
    for (const int number : { 1, 2, 998, 999 })
        EXPECT_EQ(readFile(keptName(number)), QByteArray::number(number)) << number;
}
