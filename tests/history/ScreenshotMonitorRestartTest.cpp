// The folder monitor across restarts: what a start looks at of what is in the folder, and what it
// leaves alone, with file times set as a restored backup or a sync client sets them.
#include "history/FileStamp.h"
#include "history/PictureDecoder.h"
#include "history/ScreenshotFolderLedger.h"
#include "history/ScreenshotMonitor.h"
#include "support/LibraryFixture.h"
#include "support/ScratchMount.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pixoranda;
using namespace pixoranda::test;
using namespace std::chrono_literals;

namespace {

// A library and a monitor on folders of their own that the test stops and starts again, counting
// what the monitor decodes.
struct Restarts {
    explicit Restarts(const QString& name, const QString& shotsFolder = QStringLiteral("Shots"))
        : library(name)
        , root(QFileInfo(library.folder).absolutePath())
        , shots(root + QLatin1Char('/') + shotsFolder)
    {
        QDir().mkpath(shots);
    }
    ~Restarts() { stop(); }

    void start()
    {
        decodes = 0;
        lib = library.open();
        ScreenshotMonitor::Options options;
        options.checkDelay = 30ms;
        options.readSetting = [this] { return ScreenshotFolderSetting { shots, std::nullopt, {} }; };
        options.decode = [this](const QByteArray& data) -> std::optional<QImage> {
            ++decodes;
            std::optional<PictureDecoder::Decoded> decoded = PictureDecoder::decode(data);
            return decoded ? std::optional(decoded->image) : std::nullopt;
        };
        if (listFolder)
            options.listFolder = listFolder;
        monitor = std::make_unique<ScreenshotMonitor>(*lib, options);
        monitor->start();
    }
    void stop()
    {
        if (lib)
            LibraryFixture::settle(*lib);
        monitor.reset();
        lib.reset();
    }
    // Waits until the library holds `count` shots, then for a while longer, so that what else the
    // start would look at shows.
    void settleAt(size_t count)
    {
        const QDeadlineTimer deadline(10000);
        while (lib->items().size() != count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QDeadlineTimer quiet(400);
        while (!quiet.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        LibraryFixture::settle(*lib);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const ScreenshotItem& item : lib->items())
            list.push_back(item.originalName.value_or(QString()).toStdString());
        return list;
    }
    // Whether a log line beginning with the text came within a few seconds.
    bool logged(const QString& start)
    {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            for (const auto& entry : library.takeLog())
                if (entry.message.startsWith(start))
                    return true;
        }
        return false;
    }
    QString path(const QString& name) const { return shots + QLatin1Char('/') + name; }
    void writeShot(const QString& name, int seed) { writeFile(path(name), pngBytes(seed)); }

    LibraryFixture library;
    QString root;
    QString shots;
    ListFolder listFolder; // none: the system's
    std::atomic<int> decodes { 0 };
    std::unique_ptr<ScreenshotLibrary> lib;
    std::unique_ptr<ScreenshotMonitor> monitor;
};

constexpr std::int64_t yearSeconds = 365 * 24 * 3600;

// Another picture of exactly the size of the one given.
QByteArray otherPictureOfSize(const QByteArray& picture)
{
    for (int seed = 5000;; ++seed)
        if (QByteArray other = pngBytes(seed); other.size() == picture.size() && other != picture)
            return other;
}

void setModified(const QString& path, std::int64_t secondsSinceEpoch)
{
    const timespec times[2] = { { secondsSinceEpoch, 0 }, { secondsSinceEpoch, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// What a chmod o-r of every file in the folder does: each entry's change time moves, as a chown -R
// or a backup tool's attributes move it.
void changeEveryEntry(Restarts& r)
{
    for (const QString& name : QDir(r.shots).entryList(QDir::Files)) {
        struct stat entry {};
        const QByteArray path = QFile::encodeName(r.path(name));
        ASSERT_EQ(::stat(path.constData(), &entry), 0);
        ASSERT_EQ(::chmod(path.constData(), entry.st_mode & 07777 & ~S_IROTH), 0);
    }
}

// A copy brought into the folder keeping the modification time it had: its entry's change time
// is the moment of the copy all the same.
void copyInWithTime(const Restarts& restarts, const QString& name, int seed, std::int64_t secondsSinceEpoch)
{
    const QString outside = restarts.library.folder + QStringLiteral("-outside.png");
    writeFile(outside, pngBytes(seed));
    ASSERT_TRUE(QFile::copy(outside, restarts.path(name)));
    QFile::remove(outside);
    setModified(restarts.path(name), secondsSinceEpoch);
}

}

TEST(ScreenshotMonitorRestart, AStartLooksAtWhatCameInWhileAwayAndAtNothingElse)
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    struct Case {
        const char* name;
        std::function<void(Restarts&)> whileRunning; // after A, B and C came in
        std::function<void(Restarts&)> whileAway;
        std::vector<std::string> listed; // newest first, after the next start
        int decoded;        // by that start
    };
    const auto shot = [](const char* letter) { return QStringLiteral("Screenshot %1.png").arg(QLatin1String(letter)); };
    const std::vector<Case> cases {
        { "the newest deleted from the history stays deleted",
            [](Restarts& r) { r.lib->deleteItem(r.lib->items().front()); }, [](Restarts&) { },
            { "Screenshot B.png", "Screenshot A.png" }, 0 },
        { "a file with a year-old time copied in while away is imported, as is one of now",
            [](Restarts&) { }, [&](Restarts& r) {
                copyInWithTime(r, shot("D"), 4, now - yearSeconds);
                QThread::msleep(20);
                copyInWithTime(r, shot("E"), 5, now);
            },
            { "Screenshot E.png", "Screenshot D.png", "Screenshot C.png", "Screenshot B.png", "Screenshot A.png" }, 2 },
        { "an old shot touched while away is not imported again, though it was deleted",
            [](Restarts& r) { r.lib->deleteItem(r.lib->items().back()); },
            [&](Restarts& r) { setModified(r.path(shot("A")), now + 60); },
            { "Screenshot C.png", "Screenshot B.png" }, 0 },
        { "with its ledger damaged a start still finds what came in, as a first start would",
            [](Restarts&) { }, [&](Restarts& r) {
                const QString ledger = ScreenshotMonitor::ledgerPath(r.library.folder);
                writeFile(ledger, readFile(ledger).left(40));
                r.writeShot(shot("F"), 6);
            },
            { "Screenshot F.png", "Screenshot C.png", "Screenshot B.png", "Screenshot A.png" }, 1 },
        { "a shot of the folder written over while away is a new one",
            [](Restarts&) { }, [&](Restarts& r) { writeFile(r.path(shot("B")), pngBytes(22, { 40, 30 })); },
            { "Screenshot B.png", "Screenshot C.png", "Screenshot B.png", "Screenshot A.png" }, 1 },
        { "a kept shot written over by another picture of its size is a new one",
            [](Restarts&) { }, [&](Restarts& r) { writeFile(r.path(shot("B")), otherPictureOfSize(readFile(r.path(shot("B"))))); },
            { "Screenshot B.png", "Screenshot C.png", "Screenshot B.png", "Screenshot A.png" }, 1 },
        { "a kept shot restored from an earlier picture of its size, with that one's year-old time, is a new one",
            [](Restarts&) { }, [&](Restarts& r) {
                // As cp -a writes over a file: its bytes, then its time.
                writeFile(r.path(shot("A")), otherPictureOfSize(readFile(r.path(shot("A")))));
                setModified(r.path(shot("A")), now - yearSeconds);
            },
            { "Screenshot A.png", "Screenshot C.png", "Screenshot B.png", "Screenshot A.png" }, 1 },
    };
    for (const auto& [name, whileRunning, whileAway, listed, decoded] : cases) {
        Restarts restarts(QStringLiteral("restart-") + QString::number(qHash(QLatin1String(name))));
        restarts.start();
        for (const char* letter : { "A", "B", "C" }) {
            restarts.writeShot(shot(letter), letter[0]);
            restarts.settleAt(restarts.lib->items().size() + 1);
        }
        ASSERT_EQ(restarts.decodes, 3) << name;
        whileRunning(restarts);
        restarts.stop();

        whileAway(restarts);
        restarts.start();
        restarts.settleAt(size_t(listed.size()));
        EXPECT_EQ(restarts.names(), listed) << name;
        EXPECT_EQ(restarts.decodes, decoded) << name;

        // Each file once: a further start decodes nothing.
        restarts.stop();
        restarts.start();
        restarts.settleAt(size_t(listed.size()));
        EXPECT_EQ(restarts.names(), listed) << name << ", the start after";
        EXPECT_EQ(restarts.decodes, 0) << name << ", the start after";
    }
}

// A file that was in the folder when the app last looked is no arrival, whatever happens to its
// entry while the app is away: a chmod, a chown -R or a backup tool's attributes set its change
// time as a copy does. The folder holds screenshots from 2020 from before the first start, which
// never saw them come.
TEST(ScreenshotMonitorRestart, AFileThatWasThereIsNoArrivalWhateverHappensToItsEntry)
{
    const std::int64_t year2020 = QDateTime(QDate(2020, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    const auto old = [](int i) { return QStringLiteral("Screenshot 2020-06-01 %1.png").arg(i, 4, 10, QLatin1Char('0')); };
    struct Case {
        const char* name;
        int oldFiles;
        std::function<void(Restarts&)> whileAway;
        std::vector<std::string> listed; // newest first, after the next start
        int decoded;                     // by that start
    };
    const std::vector<Case> cases {
        { "their permissions changed: none is imported and the kept shots all stay", 5, changeEveryEntry,
            { "Screenshot C.png", "Screenshot B.png", "Screenshot A.png" }, 0 },
        { "one moved out and back, keeping its times, is no new one", 5,
            [&](Restarts& r) {
                const QString outside = r.library.folder + QStringLiteral("-moved.png");
                ASSERT_TRUE(QFile::rename(r.path(old(2)), outside));
                ASSERT_TRUE(QFile::rename(outside, r.path(old(2))));
            },
            { "Screenshot C.png", "Screenshot B.png", "Screenshot A.png" }, 0 },
        { "one copied in with a 2020 time is imported, once", 5,
            [&](Restarts& r) { copyInWithTime(r, QStringLiteral("Screenshot D.png"), 4, year2020); },
            { "Screenshot D.png", "Screenshot C.png", "Screenshot B.png", "Screenshot A.png" }, 1 },
        { "more than 2,000 of them, every entry changed: none is imported", 2100, changeEveryEntry,
            { "Screenshot C.png", "Screenshot B.png", "Screenshot A.png" }, 0 },
    };
    // Every case's folder first: the first start takes what changed in the moment before it for
    // what came while its watch was being set up.
    std::vector<std::unique_ptr<Restarts>> folders;
    for (const Case& c : cases) {
        folders.push_back(std::make_unique<Restarts>(QStringLiteral("was-there-") + QString::number(qHash(QLatin1String(c.name)))));
        for (int i = 0; i < c.oldFiles; ++i) {
            folders.back()->writeShot(old(i), 1000 + i);
            setModified(folders.back()->path(old(i)), year2020 + i);
        }
    }
    QThread::msleep(1200);
    for (size_t n = 0; n < cases.size(); ++n) {
        const auto& [name, oldFiles, whileAway, listed, decoded] = cases[n];
        Restarts& restarts = *folders[n];
        restarts.start();
        restarts.settleAt(0);
        ASSERT_EQ(restarts.decodes, 0) << name << ": the first start found them there";
        for (const char* letter : { "A", "B", "C" }) {
            restarts.writeShot(QStringLiteral("Screenshot %1.png").arg(QLatin1String(letter)), letter[0]);
            restarts.settleAt(restarts.lib->items().size() + 1);
        }
        ASSERT_EQ(restarts.decodes, 3) << name;
        restarts.stop();

        whileAway(restarts);
        restarts.start();
        restarts.settleAt(listed.size());
        EXPECT_EQ(restarts.names(), listed) << name;
        EXPECT_EQ(restarts.decodes, decoded) << name;

        restarts.stop();
        restarts.start();
        restarts.settleAt(listed.size());
        EXPECT_EQ(restarts.names(), listed) << name << ", the start after";
        EXPECT_EQ(restarts.decodes, 0) << name << ", the start after";
        restarts.stop();
        folders[n].reset();
    }
}

// A start that cannot list the folder (its disk not mounted yet, the folder renamed for a while,
// unreadable, an empty folder standing in for it) changes nothing of what is known of it and says
// so once; the start after, with the folder back and every file's entry changed by a chmod, takes
// none of its files for new ones, and the kept shots stay.
TEST(ScreenshotMonitorRestart, AStartWithoutItsFolderForgetsNothingOfIt)
{
    const std::int64_t year2020 = QDateTime(QDate(2020, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    const auto old = [](int i) { return QStringLiteral("Screenshot 2020-06-01 %1.png").arg(i); };
    constexpr int oldFiles = 5;
    const std::vector<std::string> kept { "Screenshot C.png", "Screenshot B.png", "Screenshot A.png" };
    const auto rename = [](const QString& from, const QString& to) { ASSERT_TRUE(QDir().rename(from, to)) << from.toStdString(); };
    // As root a folder without permissions is read all the same: the system's listing is made to
    // fail as it would for the user.
    const bool root = ::geteuid() == 0;
    const ListFolder refused = [](const QString&, const std::function<bool(const QString&)>&) -> std::expected<FolderListing, int> {
        return std::unexpected(EACCES);
    };
    struct Case {
        const char* name;
        std::function<void(Restarts&)> away; // before the start without the folder
        std::function<void(Restarts&)> back; // before the start after it
        const char* told;                    // the one line that says why
        bool listed = false;                 // another folder was listed: the mark moves on
        std::vector<std::string> afterAway;  // newest first, once the folder is away
    };
    const std::vector<Case> cases {
        { "its disk not mounted, the folder missing",
            [&](Restarts& r) { rename(r.root + QStringLiteral("/Disk"), r.root + QStringLiteral("/Disk away")); },
            [&](Restarts& r) { rename(r.root + QStringLiteral("/Disk away"), r.root + QStringLiteral("/Disk")); },
            "Screenshot folder missing: ", false, {} },
        { "the folder renamed away",
            [&](Restarts& r) { rename(r.shots, r.shots + QStringLiteral(" (sorting)")); },
            [&](Restarts& r) { rename(r.shots + QStringLiteral(" (sorting)"), r.shots); }, "Screenshot folder missing: ", false, {} },
        { "an empty mount point in its place",
            [&](Restarts& r) {
                rename(r.root + QStringLiteral("/Disk"), r.root + QStringLiteral("/Disk away"));
                ASSERT_TRUE(QDir().mkpath(r.shots));
            },
            [&](Restarts& r) {
                ASSERT_TRUE(QDir(r.root + QStringLiteral("/Disk")).removeRecursively());
                rename(r.root + QStringLiteral("/Disk away"), r.root + QStringLiteral("/Disk"));
            },
            "Screenshot folder empty: ", false, {} },
        { "unreadable",
            [&](Restarts& r) {
                if (root)
                    r.listFolder = refused;
                else
                    ASSERT_EQ(::chmod(QFile::encodeName(r.shots).constData(), 0), 0);
            },
            [&](Restarts& r) {
                r.listFolder = {};
                ASSERT_EQ(::chmod(QFile::encodeName(r.shots).constData(), 0755), 0);
            },
            "Screenshot folder unreadable: ", false, {} },
        { "listed empty while it holds its files",
            [](Restarts& r) {
                r.listFolder = [](const QString& folder, const std::function<bool(const QString&)>& wanted) {
                    std::expected<FolderListing, int> listing = regularFilesIn(folder, wanted);
                    if (listing)
                        listing->files.clear();
                    return listing;
                };
            },
            [](Restarts& r) { r.listFolder = {}; }, "Screenshot folder empty: ", false, {} },
        { "another folder in its place, with a new shot in it",
            [&](Restarts& r) {
                rename(r.root + QStringLiteral("/Disk"), r.root + QStringLiteral("/Disk away"));
                ASSERT_TRUE(QDir().mkpath(r.shots));
                r.writeShot(QStringLiteral("Screenshot D.png"), 'D');
            },
            [&](Restarts& r) {
                ASSERT_TRUE(QDir(r.root + QStringLiteral("/Disk")).removeRecursively());
                rename(r.root + QStringLiteral("/Disk away"), r.root + QStringLiteral("/Disk"));
            },
            nullptr, true, { "Screenshot D.png", "Screenshot C.png", "Screenshot B.png", "Screenshot A.png" } },
    };
    const auto ledgerOf = [](Restarts& r) {
        auto ledger = std::make_unique<ScreenshotFolderLedger>(ScreenshotMonitor::ledgerPath(r.library.folder));
        QString problem;
        EXPECT_EQ(ledger->load(problem), ScreenshotFolderLedger::Loaded::read) << problem.toStdString();
        return ledger;
    };
    // Every case's folder first: the first start takes what changed in the moment before it for
    // what came while its watch was being set up.
    std::vector<std::unique_ptr<Restarts>> folders;
    for (const Case& c : cases) {
        folders.push_back(std::make_unique<Restarts>(QStringLiteral("away-") + QString::number(qHash(QLatin1String(c.name))), QStringLiteral("Disk/Shots")));
        for (int i = 0; i < oldFiles; ++i) {
            folders.back()->writeShot(old(i), 2000 + i);
            setModified(folders.back()->path(old(i)), year2020 + i);
        }
    }
    QThread::msleep(1200);
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        Restarts& restarts = *folders[n];
        restarts.start();
        restarts.settleAt(0);
        for (const char* letter : { "A", "B", "C" }) {
            restarts.writeShot(QStringLiteral("Screenshot %1.png").arg(QLatin1String(letter)), letter[0]);
            restarts.settleAt(restarts.lib->items().size() + 1);
        }
        ASSERT_EQ(restarts.names(), kept);
        restarts.stop();
        const std::optional<std::int64_t> mark = ledgerOf(restarts)->dealtWithUntil(restarts.shots);
        ASSERT_TRUE(mark.has_value());

        c.away(restarts);
        restarts.library.takeLog();
        restarts.start();
        const std::vector<std::string> afterAway = c.afterAway.empty() ? kept : c.afterAway;
        restarts.settleAt(afterAway.size());
        EXPECT_EQ(restarts.names(), afterAway);
        if (c.told) {
            const QDeadlineTimer quiet(300);
            int told = 0;
            while (!quiet.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                for (const auto& entry : restarts.library.takeLog())
                    told += entry.message.startsWith(QLatin1String(c.told));
            }
            EXPECT_EQ(told, 1) << c.told;
        }
        restarts.stop();
        {
            const auto ledger = ledgerOf(restarts);
            EXPECT_EQ(ledger->size(), size_t(oldFiles + 3 + (c.listed ? 1 : 0))) << "what was known of the folder";
            if (!c.listed) {
                EXPECT_EQ(ledger->dealtWithUntil(restarts.shots), mark) << "the mark stays before the start that could not list";
            }
        }

        c.back(restarts);
        changeEveryEntry(restarts);
        restarts.start();
        restarts.settleAt(afterAway.size());
        EXPECT_EQ(restarts.names(), afterAway) << "the folder back";
        EXPECT_EQ(restarts.decodes, 0) << "the folder back";
        restarts.stop();
        const auto ledger = ledgerOf(restarts);
        for (const QString& name : QDir(restarts.shots).entryList(QDir::Files)) {
            const std::optional<FileStamp> stamp = fileStamp(restarts.path(name));
            ASSERT_TRUE(stamp.has_value());
            EXPECT_TRUE(ledger->holds(restarts.path(name), *stamp)) << name.toStdString();
        }
        EXPECT_EQ(QDir(restarts.shots).entryList(QDir::Files).size(), oldFiles + 3);
        folders[n].reset();
    }
}

// A picture of noise: its PNG is as large as its pixels, far larger than a page.
QByteArray noisyPng(quint32 seed)
{
    QImage image(128, 128, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

TEST(ScreenshotMonitorRestart, AShotTheLibraryCouldNotSaveIsImportedOnceThereIsRoom)
{
    ScratchMount disk(QStringLiteral("size=2m"));
    if (!disk.mounted())
        GTEST_SKIP() << "no private tmpfs for this process (needs root)";
    Restarts restarts(QStringLiteral("restart-full-disk"));
    restarts.library.folder = disk.path() + QStringLiteral("/History"); // the shots and thumbnails stay where there is room
    restarts.start();
    restarts.writeShot(QStringLiteral("Screenshot A.png"), 1);
    restarts.settleAt(1);
    restarts.stop();

    // Room for the small ledger, none for the picture.
    const QString filler = disk.path() + QStringLiteral("/filler");
    ASSERT_TRUE(fillLeaving(filler, 8192));
    restarts.start();
    restarts.library.takeLog();
    writeFile(restarts.path(QStringLiteral("Screenshot B.png")), noisyPng(2));
    ASSERT_TRUE(restarts.logged(QStringLiteral("Couldn't save to history: ")));
    restarts.settleAt(1);
    restarts.stop();

    QFile::remove(filler);
    restarts.start();
    restarts.settleAt(2);
    EXPECT_EQ(restarts.names(), (std::vector<std::string> { "Screenshot B.png", "Screenshot A.png" }));
    restarts.stop();
    restarts.start();
    restarts.settleAt(2);
    EXPECT_EQ(restarts.decodes, 0) << "once imported it is not looked at again";
}

// The ledger lists every file of its folder, however many, with its size and modification time,
// and reads a damaged file as none and an older version's file as what it says.
TEST(ScreenshotFolderLedger, KeepsEveryFileOfItsFolderAndReadsADamagedFileAsNone)
{
    const QString path = temporaryHome() + QStringLiteral("/ledger/screenshot-folder.json");
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    constexpr int many = 5000;
    // Nanoseconds since the epoch need every digit of an integer: a double would round them.
    constexpr std::int64_t taken = 1766642400123456789;
    const auto stamp = [](int file, std::int64_t modified = 0) { return FileStamp { file, (modified ? modified : taken) + file, 0 }; };
    ScreenshotFolderLedger ledger(path);
    ledger.setDealtWithUntil(QStringLiteral("/shots"), 42);
    ledger.setFolderIdentity({ 2049, 1234567 });
    for (int i = 0; i < many; ++i)
        EXPECT_TRUE(ledger.decide(QStringLiteral("/shots/%1.png").arg(i), stamp(i)));
    EXPECT_FALSE(ledger.decide(QStringLiteral("/shots/1.png"), stamp(1))) << "decided again as it was: no change";
    EXPECT_FALSE(ledger.decide(QStringLiteral("/elsewhere/x.png"), stamp(5))) << "a file of another folder is not kept";
    EXPECT_FALSE(ledger.decide(QStringLiteral("/shots/sub/x.png"), stamp(5))) << "nor one of a subfolder";
    EXPECT_TRUE(ledger.setFingerprint(QStringLiteral("/shots/2.png"), stamp(2), QStringLiteral("9f86d081884c7d65")));
    EXPECT_FALSE(ledger.setFingerprint(QStringLiteral("/shots/3.png"), stamp(3, taken + 1), QStringLiteral("9f86d081884c7d65")))
        << "the fingerprint of what was imported before the file changed again";
    ASSERT_TRUE(ledger.save({ QStringLiteral("/shots/7.png") }));

    ScreenshotFolderLedger read(path);
    QString problem;
    ASSERT_EQ(read.load(problem), ScreenshotFolderLedger::Loaded::read);
    EXPECT_EQ(read.size(), size_t(many - 1));
    struct Case { int file; bool held; };
    for (const auto& [file, held] : std::initializer_list<Case> { { 0, true }, { 1, true }, { 7, false }, { many - 1, true } })
        EXPECT_EQ(read.holds(QStringLiteral("/shots/%1.png").arg(file), stamp(file)), held) << file;
    EXPECT_FALSE(read.holds(QStringLiteral("/shots/3.png"), FileStamp { 4, taken + 3, 0 })) << "another size is another file";
    EXPECT_EQ(read.knows(QStringLiteral("/shots/3.png"), stamp(3, taken + 1)), ScreenshotFolderLedger::Knows::earlierTime)
        << "another time at the same size is another file, or the same one touched";
    EXPECT_EQ(read.knows(QStringLiteral("/shots/3.png"), FileStamp { 3, (taken + 3) / 1000000000 * 1000000000, 0 }),
        ScreenshotFolderLedger::Knows::file)
        << "a copy that kept whole seconds of the time is the file";
    EXPECT_EQ(read.entry(QStringLiteral("/shots/2.png"))->fingerprint, QStringLiteral("9f86d081884c7d65"));
    EXPECT_EQ(read.entry(QStringLiteral("/shots/3.png"))->fingerprint, std::nullopt);
    EXPECT_FALSE(read.holds(QStringLiteral("/elsewhere/x.png"), stamp(5)));
    EXPECT_EQ(read.dealtWithUntil(QStringLiteral("/shots")), 42);
    EXPECT_EQ(read.dealtWithUntil(QStringLiteral("/elsewhere")), std::nullopt);
    EXPECT_EQ(read.folderIdentity(), (FolderIdentity { 2049, 1234567 }));
    // Names, not paths, and no more than they need: a name, a size and a time.
    EXPECT_LT(readFile(path).size(), many * 40);

    // A listing of the folder drops the files no longer in it.
    EXPECT_TRUE(read.listed({ QStringLiteral("0.png"), QStringLiteral("1.png") }));
    EXPECT_EQ(read.size(), 2u);
    EXPECT_FALSE(read.listed({ QStringLiteral("0.png"), QStringLiteral("1.png"), QStringLiteral("new.png") }));

    // Older versions' files: the decisions kept about this folder, by size alone, and the mark;
    // known at that size whatever time the file has, until a listing notes its time.
    for (const QByteArray& older : { QByteArray(R"({"folder": "/shots", "dealtWithUntil": 42, "files": [{"path": "/shots/a.png", "size": 1},
                 {"path": "/other/b.png", "size": 2}, {"path": "/shots/c.png", "size": 3}]})"),
             QByteArray(R"({"version": 2, "folder": "/shots", "dealtWithUntil": 42, "files": {"a.png": 1, "c.png": 3}})") }) {
        writeFile(path, older);
        ScreenshotFolderLedger upgraded(path);
        ASSERT_EQ(upgraded.load(problem), ScreenshotFolderLedger::Loaded::read) << problem.toStdString();
        EXPECT_EQ(upgraded.size(), 2u);
        EXPECT_TRUE(upgraded.holds(QStringLiteral("/shots/a.png"), FileStamp { 1, taken, 0 }));
        EXPECT_TRUE(upgraded.holds(QStringLiteral("/shots/c.png"), FileStamp { 3, 7, 0 }));
        EXPECT_FALSE(upgraded.holds(QStringLiteral("/shots/c.png"), FileStamp { 4, 7, 0 }));
        EXPECT_EQ(upgraded.dealtWithUntil(QStringLiteral("/shots")), 42);
        EXPECT_EQ(upgraded.folderIdentity(), std::nullopt) << "no folder is taken for the one they listed";
        EXPECT_TRUE(upgraded.decide(QStringLiteral("/shots/a.png"), FileStamp { 1, taken, 0 }));
        ASSERT_TRUE(upgraded.save());
        ScreenshotFolderLedger migrated(path);
        ASSERT_EQ(migrated.load(problem), ScreenshotFolderLedger::Loaded::read);
        EXPECT_TRUE(migrated.holds(QStringLiteral("/shots/c.png"), FileStamp { 3, 9, 0 }));
        EXPECT_EQ(migrated.knows(QStringLiteral("/shots/a.png"), FileStamp { 1, taken + 1, 0 }), ScreenshotFolderLedger::Knows::earlierTime);
        EXPECT_EQ(migrated.dealtWithUntil(QStringLiteral("/shots")), 42);
    }

    const QByteArray whole = readFile(path);
    for (const QByteArray& damaged : { whole.left(whole.size() / 2), QByteArray("[]"), QByteArray("{\"folder\": 7}"),
             QByteArray("{\"folder\": \"/shots\", \"dealtWithUntil\": 42, \"files\": [{\"path\": 1}]}"),
             QByteArray("{\"version\": 4, \"folder\": \"/shots\", \"dealtWithUntil\": 42, \"files\": {}}"),
             QByteArray("{\"version\": 2, \"folder\": \"/shots\", \"dealtWithUntil\": 42, \"files\": {\"a/b.png\": 1}}"),
             QByteArray("{\"version\": 2, \"folder\": \"/shots\", \"dealtWithUntil\": 42, \"files\": {\"a.png\": \"1\"}}"),
             QByteArray("{\"version\": 2, \"folder\": \"/shots\", \"dealtWithUntil\": 42, \"files\": {\"a.png\": [1, 2]}}"),
             QByteArray("{\"version\": 3, \"folder\": \"/shots\", \"dealtWithUntil\": 42, \"files\": {\"a.png\": [1]}}"),
             QByteArray("{\"version\": 3, \"folder\": \"/shots\", \"dealtWithUntil\": 42, \"files\": {\"a.png\": [1, 2.5]}}"),
             QByteArray("{\"version\": 3, \"folder\": \"/shots\", \"dealtWithUntil\": 42, \"files\": {\"a.png\": [1, 2, \"XYZ\"]}}"),
             QByteArray("{\"version\": 3, \"folder\": \"/shots\", \"folderDevice\": -1, \"folderInode\": 2, \"dealtWithUntil\": 42, \"files\": {}}") }) {
        writeFile(path, damaged);
        ScreenshotFolderLedger again(path);
        EXPECT_EQ(again.load(problem), ScreenshotFolderLedger::Loaded::damaged) << damaged.toStdString();
        EXPECT_EQ(again.size(), 0u) << damaged.toStdString();
        EXPECT_EQ(again.dealtWithUntil(QStringLiteral("/shots")), std::nullopt) << damaged.toStdString();
    }
}
