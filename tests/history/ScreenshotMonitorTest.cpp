/*
 * These tests run a ScreenshotMonitor on temporary folders with real files and judge it by the
 * lines it logs, the library's items and a few counters. Log entries pile up in the library
 * fixture; waitForLine processes Qt events on the test's thread, moves the entries into a list and
 * searches that list. A settings change goes into the fixture's setting under a mutex first and
 * then touches a settings file, which prompts the monitor to read the setting again. Where
 * something must not happen, the test lets a quiet period pass and then looks for the absence of a
 * line. Two further tests check the reading of desktop settings and the judging of file names
 * without a running monitor.
 */
#include "history/PictureDecoder.h"
#include "history/ScreenshotMonitor.h"
#include "platform/SerialQueue.h"
#include "platform/ThreadStart.h"
#include "support/LibraryFixture.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>

using namespace pixoranda;
using namespace pixoranda::test;
using Kind = ScreenshotHistoryLog::Kind;
using namespace std::chrono_literals;

namespace {

// A monitor on folders of its own, with short waits, whose setting the test can change.
struct MonitorFixture {
    explicit MonitorFixture(const QString& name, std::chrono::milliseconds checkDelay = 30ms,
        const std::function<void(ScreenshotMonitor::Options&)>& adjust = {})
        : library(name)
        , root(QFileInfo(library.folder).absolutePath())
        , shots(root + QStringLiteral("/Shots"))
        , settingsFile(root + QStringLiteral("/config/toolrc"))
    {
        QDir().mkpath(shots);
        QDir().mkpath(QFileInfo(settingsFile).absolutePath());
        // The setting has to be complete before startMonitor below, as the reader hands out
        // whatever it holds at that moment.
        setting = { shots, std::nullopt, { settingsFile } };
        lib = library.open();
        options.checkDelay = checkDelay;
        options.reloadDelay = 50ms;
        // The reader may be called from a thread other than the test's, so it returns a copy made
        // under the lock. It captures this, which ties the options to this one fixture object.
        options.readSetting = [this] {
            std::lock_guard lock(mutex);
            return setting;
        };
        // The adjustment comes after the defaults, so it can replace any of them, and before the
        // monitor is built from the options.
        if (adjust)
            adjust(options);
        startMonitor();
    }
    // A new monitor, as a new start of the application makes.
    void startMonitor()
    {
        // Destroying the old monitor first keeps two from being alive on one library; a plain
        // assignment would build the new one before the old one goes.
        monitor.reset();
        // Without this the wait below would be met at once by the previous monitor's line.
        lines.clear();
        monitor = std::make_unique<ScreenshotMonitor>(*lib, options);
        monitor->start();
        waitForLine(QStringLiteral("Watching screenshot folder: "));
    }

    // Collects log lines until one begins with the text; false after the time-out.
    bool waitForLine(const QString& start, int milliseconds = 5000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            // Work queued to the test's thread runs only while events are processed, so sleeping
            // alone would hold it up.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            for (const auto& entry : library.takeLog())
                lines << entry.message;
            for (const QString& line : lines)
                if (line.startsWith(start))
                    return true;
            QThread::msleep(5);
        }
        return false;
    }
    // Waits for a text that no line is expected to begin with, so the full time passes while
    // events are still processed and lines still collected.
    void quiet(int milliseconds)
    {
        waitForLine(QStringLiteral("\x01never"), milliseconds);
    }
    // The folder is stored before the file is written, so a reload caused by the write finds the
    // new value. The file's content doesn't matter here, as the options' reader returns the
    // setting directly.
    void changeSetting(const QString& folder)
    {
        {
            std::lock_guard lock(mutex);
            setting.folder = folder;
        }
        writeFile(settingsFile, "changed");
    }

    // Members are built in this order and destroyed in reverse. The root path is taken from the
    // library, so the library comes first; the monitor comes after the mutex, setting, library
    // object and options, so these are still there while it shuts down.
    LibraryFixture library;
    QString root;
    QString shots;
    QString settingsFile;
    std::mutex mutex;
    ScreenshotFolderSetting setting;
    std::unique_ptr<ScreenshotLibrary> lib;
    ScreenshotMonitor::Options options;
    std::unique_ptr<ScreenshotMonitor> monitor;
    QStringList lines;
};

// The decoder the monitor uses, counting how many of its calls overlap.
struct CountedDecodes {
    std::atomic<int> running { 0 };
    std::atomic<int> most { 0 };
    std::atomic<int> calls { 0 };
    // The returned function captures this, so the counters must outlive the monitor that calls it.
    ScreenshotLooks::Decode decoder()
    {
        return [this](const QByteArray& data) -> std::optional<QImage> {
            // The increment returns the count including this call, so two overlapping calls get 1
            // and 2.
            const int now = ++running;
            ++calls;
            // Raises the maximum without a lock. A failed exchange loads the current maximum into
            // seen, and the loop ends once this call's number is stored or another thread has
            // stored one at least as high. With 1 stored, a call numbered 2 writes 2; a later lone
            // call numbered 1 leaves it.
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) { }
            QThread::msleep(3); // long enough for overlaps to show
            std::optional<PictureDecoder::Decoded> decoded = PictureDecoder::decode(data);
            --running;
            return decoded ? std::optional(decoded->image) : std::nullopt;
        };
    }
};

// Text that isn't valid JSON, an empty file included, makes the parser throw, which fails the
// calling test.
nlohmann::json readJson(const QString& path)
{
    const QByteArray text = readFile(path);
    return nlohmann::json::parse(text.constData(), text.constData() + text.size());
}

// Every thumbnail in the cache belongs to an entry of the index, and every entry has its two.
void expectThumbnailsMatch(const nlohmann::json& index, const QString& thumbnails)
{
    // The list is compared as a whole, so a missing thumbnail, a leftover one and two index
    // entries with the same hash all fail.
    QStringList expected;
    for (const auto& entry : index) {
        const QString sha = QString::fromStdString(entry["sha256"].get<std::string>());
        expected << sha + QStringLiteral("-1400.jpg") << sha + QStringLiteral("-160.png");
    }
    expected.sort();
    EXPECT_EQ(folderEntries(thumbnails), expected);
}

}

TEST(ScreenshotMonitor, AFileWrittenInChunksIsImportedOnceWhole)
{
    // The real wait: a writer that pauses for less than it between chunks is waited for.
    MonitorFixture fixture(QStringLiteral("monitor-chunks"), 300ms);
    const QString shots = fixture.shots;
    const QByteArray big = pngBytes(1, { 300, 300 });
    {
        QFile file(shots + QStringLiteral("/Screenshot chunks.png"));
        file.open(QIODevice::WriteOnly);
        // Rounding up gives at most four chunks: 10 bytes make a step of 3 and chunks of 3, 3, 3
        // and 1, where rounding down would make five chunks of 2.
        const qsizetype step = (big.size() + 3) / 4;
        for (qsizetype at = 0; at < big.size(); at += step) {
            file.write(big.mid(at, step));
            // The flush passes the chunk to the system, so the file really grows in steps instead
            // of appearing whole on closing.
            file.flush();
            // 250 ms stays below the 300 ms check delay, so no pause is long enough to pass for
            // the end of the writing.
            QThread::msleep(250);
        }
    }
    ASSERT_EQ(readFile(shots + QStringLiteral("/Screenshot chunks.png")), big);
    // The text stops before the number of checks, which depends on timing.
    ASSERT_TRUE(fixture.waitForLine(QStringLiteral("Detected Screenshot chunks.png after "))) << fixture.lines.join('\n').toStdString();
    ASSERT_TRUE(fixture.waitForLine(QStringLiteral("Added Screenshot chunks.png 300×300")));
    EXPECT_EQ(fixture.lines.filter(QStringLiteral("Detected")).size(), 1);
    EXPECT_TRUE(fixture.lines.filter(QStringLiteral("Gave up")).isEmpty());
}

TEST(ScreenshotMonitor, OnlyCompleteScreenshotsDirectlyInTheFolderAreImported)
{
    MonitorFixture fixture(QStringLiteral("monitor-table"));
    const QString shots = fixture.shots;
    const QByteArray big = pngBytes(1, { 300, 300 });
    writeFile(shots + QStringLiteral("/Screenshot first.png"), big);
    ASSERT_TRUE(fixture.waitForLine(QStringLiteral("Added Screenshot first.png 300×300")));

    // The count is taken after one import has finished, so that import's reads are part of the
    // baseline and a later read shows as a difference.
    const int readsBefore = fixture.monitor->filesRead();
    QDir().mkpath(shots + QStringLiteral("/sub"));
    // A folder bearing a screenshot's name: the name alone must not get it treated as a file.
    QDir().mkpath(shots + QStringLiteral("/Screenshot folder.png"));
    writeFile(shots + QStringLiteral("/sub/Screenshot nested.png"), pngBytes(2));
    writeFile(shots + QStringLiteral("/.Screenshot hidden.png"), pngBytes(3));
    writeFile(shots + QStringLiteral("/Screenshot notes.txt"), "text");
    writeFile(fixture.root + QStringLiteral("/outside.png"), pngBytes(4));
    QFile::link(fixture.root + QStringLiteral("/outside.png"), shots + QStringLiteral("/Screenshot link.png"));
    writeFile(shots + QStringLiteral("/holiday.png"), pngBytes(5));
    ASSERT_TRUE(fixture.waitForLine(QStringLiteral("Ignored holiday.png: not a screen capture")));
    // Ten times the 30 ms check delay, so that a mistaken late read or log line has time to show
    // before the checks.
    fixture.quiet(300);
    EXPECT_EQ(fixture.monitor->filesRead(), readsBefore) << "nothing of these is ever read";
    EXPECT_EQ(fixture.lines.filter(QStringLiteral("holiday")).size(), 1);
    EXPECT_TRUE(fixture.lines.filter(QStringLiteral("nested")).isEmpty());
    EXPECT_TRUE(fixture.lines.filter(QStringLiteral("link")).isEmpty());

    writeFile(shots + QStringLiteral("/Screenshot empty.png"), "");
    writeFile(shots + QStringLiteral("/Screenshot junk.png"), "this is not a picture at all");
    EXPECT_TRUE(fixture.waitForLine(QStringLiteral("Gave up on Screenshot empty.png: still being written")));
    EXPECT_TRUE(fixture.waitForLine(QStringLiteral("Gave up on Screenshot junk.png: doesn't decode yet")));

    // The same bytes under a second name; a file moved in; a name with a line break.
    writeFile(shots + QStringLiteral("/Screenshot again.png"), big);
    // The content decides here, not the name: these are the bytes of the first screenshot.
    EXPECT_TRUE(fixture.waitForLine(QStringLiteral("Screenshot folder: Screenshot again.png is already in history")));
    writeFile(fixture.root + QStringLiteral("/Screenshot moved.png"), pngBytes(6));
    // The rename brings in a file that is already complete, so nothing is written to it inside the
    // watched folder.
    QFile::rename(fixture.root + QStringLiteral("/Screenshot moved.png"), shots + QStringLiteral("/Screenshot moved.png"));
    EXPECT_TRUE(fixture.waitForLine(QStringLiteral("Added Screenshot moved.png")));
    writeFile(shots + QStringLiteral("/Screenshot two\nlines.png"), pngBytes(7));
    // The file's name holds a real line break, while the expected text holds a backslash and an n,
    // which keeps the entry on one line.
    EXPECT_TRUE(fixture.waitForLine(QStringLiteral("Detected Screenshot two\\nlines.png after 1 check(s)")));

    // The last wait was for detection, not for the import, so the library has to settle before its
    // items are counted. The three are the first, the moved and the two-line screenshot; the
    // second copy of the first adds none.
    LibraryFixture::settle(*fixture.lib);
    EXPECT_EQ(fixture.lib->items().size(), 3u);
}

TEST(ScreenshotMonitor, FollowsTheSettingAndAFolderMadeLater)
{
    MonitorFixture fixture(QStringLiteral("monitor-setting"));
    const QString later = fixture.root + QStringLiteral("/Later/Screenshots");
    // Neither this folder nor its parent exists yet, so the monitor has to accept a setting whose
    // folder is still to come.
    fixture.changeSetting(later);
    ASSERT_TRUE(fixture.waitForLine(QStringLiteral("Screenshot folder changed: ") + fixture.shots + QStringLiteral(" → ") + later));
    EXPECT_EQ(fixture.monitor->saveFolderPath(), later);

    QDir().mkpath(later);
    fixture.quiet(200);
    writeFile(later + QStringLiteral("/Screenshot later.png"), pngBytes(1));
    EXPECT_TRUE(fixture.waitForLine(QStringLiteral("Added Screenshot later.png")));
    writeFile(fixture.shots + QStringLiteral("/Screenshot old.png"), pngBytes(2));
    fixture.quiet(300);
    EXPECT_TRUE(fixture.lines.filter(QStringLiteral("old.png")).isEmpty()) << "the old folder is no longer watched";
}

TEST(ScreenshotMonitor, AShotOfTheSameNameAndSizeInTheNextFolderIsANewOne)
{
    // BMP files of one size are of one byte count whatever their pixels.
    const auto bmpBytes = [](QRgb colour) {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "bmp");
        return bytes;
    };
    const QString name = QStringLiteral("Screenshot same.bmp");
    MonitorFixture fixture(QStringLiteral("monitor-same-name"));
    ASSERT_EQ(fixture.library.import(*fixture.lib, bmpBytes(qRgb(1, 2, 3)), QStringLiteral("bmp"),
                  ScreenshotItem::Source::screenshotFolder, name).outcome,
        ScreenshotLibrary::ImportResult::Outcome::added);
    // Starting a monitor clears the fixture's lines but not entries still waiting in the library's
    // log. An old "Added" line for this name would otherwise satisfy the wait at the end.
    fixture.library.takeLog();
    fixture.startMonitor(); // the library holds the first folder's shot from the start

    const QString later = fixture.root + QStringLiteral("/Later");
    QDir().mkpath(later);
    const QByteArray other = bmpBytes(qRgb(200, 100, 50));
    // Guards the premise: with name and byte count equal, just the folder and the pixels tell the
    // two shots apart.
    ASSERT_EQ(other.size(), bmpBytes(qRgb(1, 2, 3)).size());
    // The shot is in place before the setting changes, so the monitor meets it as a file already
    // there.
    writeFile(later + QLatin1Char('/') + name, other);
    fixture.changeSetting(later);
    EXPECT_TRUE(fixture.waitForLine(QStringLiteral("Added ") + name)) << fixture.lines.join('\n').toStdString();
    LibraryFixture::settle(*fixture.lib);
    EXPECT_EQ(fixture.lib->items().size(), 2u);
}

TEST(ScreenshotMonitor, AFolderMadeWithItsFirstScreenshotBringsThatScreenshot)
{
    // A desktop's tool makes its folder with the first shot: both are there before the folder's
    // watch can be set.
    MonitorFixture fixture(QStringLiteral("monitor-new-folder"));
    const QString later = fixture.root + QStringLiteral("/Pictures/Screenshots");
    fixture.changeSetting(later);
    ASSERT_TRUE(fixture.waitForLine(QStringLiteral("Screenshot folder changed: ")));
    QDir().mkpath(later);
    writeFile(later + QStringLiteral("/Screenshot first.png"), pngBytes(1));
    EXPECT_TRUE(fixture.waitForLine(QStringLiteral("Added Screenshot first.png"))) << fixture.lines.join('\n').toStdString();
    // The first shot could be found by looking through the new folder once; this one shows that
    // later arrivals are noticed too.
    writeFile(later + QStringLiteral("/Screenshot second.png"), pngBytes(2));
    EXPECT_TRUE(fixture.waitForLine(QStringLiteral("Added Screenshot second.png")));
    LibraryFixture::settle(*fixture.lib);
    EXPECT_EQ(fixture.lib->items().size(), 2u);
}

TEST(ScreenshotFolderSetting, EachDesktopsToolIsRead)
{
    const QString config = temporaryHome() + QStringLiteral("/desktop-config");
    QDir(config).removeRecursively();
    QDir().mkpath(config + QStringLiteral("/xfce4"));
    const QString pictures = temporaryHome() + QStringLiteral("/Pics");
    const QString kde = temporaryHome() + QStringLiteral("/KdeShots");
    const QString xfce = temporaryHome() + QStringLiteral("/XfceShots");
    // The folders must exist, because a setting that names a missing one is passed over.
    for (const QString& folder : { pictures, kde, xfce })
        QDir().mkpath(folder);
    // The expected paths below hold only if $HOME resolves to the temporary home.
    writeFile(config + QStringLiteral("/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Pics\"\n");
    writeFile(config + QStringLiteral("/spectaclerc"),
        "[Save]\ndefaultSaveLocation=file://" + kde.toUtf8() + "/\nsaveFilenameFormat=Shot-%Y%M%D\n");
    writeFile(config + QStringLiteral("/xfce4/xfce4-screenshooter"), "screenshot_dir=file://" + xfce.toUtf8() + "\n");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());

    struct Case { const char* desktop; QString folder; std::optional<QString> prefix; QString toolFile; };
    // An empty tool file marks the desktops for which no file of their own is checked. Those fall
    // back to a Screenshots folder inside the pictures folder, which is expected even though this
    // test doesn't create it.
    for (const auto& [desktop, folder, prefix, toolFile] : std::initializer_list<Case> {
             { "KDE", kde, QStringLiteral("Shot-"), config + QStringLiteral("/spectaclerc") },
             { "XFCE", xfce, std::nullopt, config + QStringLiteral("/xfce4/xfce4-screenshooter") },
             { "ubuntu:GNOME", pictures + QStringLiteral("/Screenshots"), std::nullopt, {} },
             { "", pictures + QStringLiteral("/Screenshots"), std::nullopt, {} } }) {
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        const ScreenshotFolderSetting setting = readScreenshotFolderSetting();
        EXPECT_EQ(setting.folder, folder) << desktop;
        EXPECT_EQ(setting.namePrefix, prefix) << desktop;
        // The user-dirs file counts for each desktop, also where a tool's own setting names the
        // folder.
        EXPECT_TRUE(std::ranges::count(setting.watchedFiles, config + QStringLiteral("/user-dirs.dirs"))) << desktop;
        if (!toolFile.isEmpty()) {
            EXPECT_TRUE(std::ranges::count(setting.watchedFiles, toolFile)) << desktop;
        }
    }
    // A setting naming no existing folder counts as unset; the default name format gives no prefix.
    writeFile(config + QStringLiteral("/spectaclerc"), "[Save]\ndefaultSaveLocation=/no/such/folder\nsaveFilenameFormat=Screenshot_%Y%M%D_%H%m%S\n");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    // The whole setting is compared. On KDE the fallback is the pictures folder itself, not the
    // Screenshots folder inside it that the GNOME case expects.
    EXPECT_EQ(readScreenshotFolderSetting(), (ScreenshotFolderSetting { pictures, std::nullopt,
                                                 { config + QStringLiteral("/spectaclerc"), config + QStringLiteral("/user-dirs.dirs") } }));

    qunsetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

TEST(ScreenshotMonitor, ScreenshotNames)
{
    // An empty prefix counts as none; otherwise any name would begin with it. The built-in names
    // are case-sensitive and need a separator after the word, so "Screenshots.png" fails.
    struct Case { const char* name; std::optional<QString> prefix; bool screenshot; };
    for (const auto& [name, prefix, screenshot] : std::initializer_list<Case> {
             { "Screenshot from 2025-01-07 14-15-03.png", std::nullopt, true }, { "Screen Shot 2025.png", std::nullopt, true },
             { "Screenshot_20250107_141503.png", std::nullopt, true }, { "screenshot 1.png", std::nullopt, false },
             { "Screenshots.png", std::nullopt, false }, { "Shot-20250107.png", QStringLiteral("Shot-"), true },
             { "Shot-20250107.png", QString(), false }, { "holiday.png", std::nullopt, false } })
        EXPECT_EQ(ScreenshotMonitor::isScreenCaptureName(QString::fromUtf8(name), prefix), screenshot) << name;
}

TEST(ScreenshotMonitor, ABurstIsImportedInTheOrderItCameTwoPicturesAtATime)
{
    // Declared before the fixture, so it is destroyed after the monitor that uses its decoder.
    CountedDecodes decodes;
    MonitorFixture fixture(QStringLiteral("monitor-burst"), 30ms,
        [&](ScreenshotMonitor::Options& options) { options.decode = decodes.decoder(); });
    // Names that sort the other way round from the order they are written in.
    constexpr int count = 150;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // The first file is number 150 and the last 001. Padding to three digits makes the
        // alphabetical order the exact reverse of the writing order, so an import sorted by name
        // would be caught.
        names << QStringLiteral("Screenshot %1.png").arg(count - i, 3, 10, QLatin1Char('0'));
        // A different number for each picture keeps the contents distinct, as equal bytes would be
        // reported as already in history.
        writeFile(fixture.shots + QLatin1Char('/') + names.back(), pngBytes(3000 + i, { 64, 48 }));
    }
    const auto added = [&] { return fixture.lines.filter(QRegularExpression(QStringLiteral("^Added "))).size(); };
    const QDeadlineTimer deadline(60000);
    // waitForLine stops at the first match, so the loop collects in short quiet periods and
    // counts, with one limit of 60 seconds for the whole burst.
    while (added() < count && !deadline.hasExpired())
        fixture.quiet(50);
    ASSERT_EQ(added(), count) << fixture.lines.join('\n').toStdString();
    LibraryFixture::settle(*fixture.lib);

    EXPECT_LE(decodes.most, 2);
    // More calls than files are allowed, since a file may be decoded more than once.
    EXPECT_GE(decodes.calls, count);
    // The library keeps the newest hundred, newest first: the last hundred files in the order written.
    const nlohmann::json index = readJson(fixture.library.indexPath());
    ASSERT_EQ(index.size(), 100u);
    // Position 0 must be names[149], "Screenshot 001.png", and position 99 names[50], "Screenshot
    // 100.png"; the first fifty written have dropped out.
    for (int position = 0; position < 100; ++position)
        EXPECT_EQ(QString::fromStdString(index[position]["originalName"].get<std::string>()), names[count - 1 - position])
            << "position " << position;
    // With 100 entries this expects exactly 200 thumbnails, so those of the dropped fifty must be
    // gone as well.
    expectThumbnailsMatch(index, fixture.library.thumbnails);
}

// Threads that cannot be started (the user's thread limit is counted over all of their processes)
// stop neither the monitor nor the application: a screenshot is imported with no thread to spare,
// and a monitor whose own thread cannot start says so.
TEST(ScreenshotMonitor, AThreadThatCannotBeStartedStopsNothing)
{
    {
        MonitorFixture fixture(QStringLiteral("monitor-no-threads"));
        // Set after the fixture has started its monitor, so the monitor's own thread is already
        // running. The high number keeps starts failing throughout the wait.
        failNextThreadStarts(1000);
        writeFile(fixture.shots + QStringLiteral("/Screenshot without threads.png"), pngBytes(7, { 64, 48 }));
        const bool added = fixture.waitForLine(QStringLiteral("Added Screenshot without threads.png 64×48"));
        // Reset before the result is checked and the fixture destroyed, so that neither the
        // teardown nor the next part meets failing starts.
        failNextThreadStarts(0);
        EXPECT_TRUE(added) << fixture.lines.join('\n').toStdString();
    }
    // MonitorFixture doesn't suit this part, as it would wait for a "Watching" line from a monitor
    // that cannot start watching.
    LibraryFixture library(QStringLiteral("monitor-no-thread"));
    auto lib = library.open();
    ScreenshotMonitor monitor(*lib);
    // One failure, set right before start, is meant for the monitor's own thread.
    failNextThreadStarts(1);
    EXPECT_NO_THROW(monitor.start());
    failNextThreadStarts(0);
    const QDeadlineTimer deadline(5000);
    QStringList lines;
    // The full line is compared, including the system's message for EAGAIN, the error a thread
    // start gives when the limit is reached.
    while (!lines.contains(QStringLiteral("Couldn't watch the screenshot folder: Resource temporarily unavailable")) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (const auto& entry : library.takeLog())
            lines << entry.message;
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("Couldn't watch the screenshot folder: Resource temporarily unavailable")))
        << lines.join('\n').toStdString();
}
