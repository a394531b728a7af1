#include "history/PictureDecoder.h"
#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotLibrary.h"
#include "history/ScreenshotMonitor.h"
#include "platform/SerialQueue.h"
#include "support/ResidentMemory.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <atomic>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <ctime>
#include <functional>

using namespace pixoranda;

namespace {

struct WatchedFolder {
    WatchedFolder()
    {
        qputenv("PIXORANDA_HOSTED_TEST", "1"); // the shared log must not write the user's log file
        ScreenshotHistoryLog::shared();
        qunsetenv("PIXORANDA_HOSTED_TEST");
        QDir().mkpath(shots());
        library = std::make_unique<ScreenshotLibrary>(home.path() + QStringLiteral("/History"), ScreenshotRetention::untilCleared,
            &QDateTime::currentDateTime, home.path() + QStringLiteral("/Thumbnails"));
        ScreenshotMonitor::Options options;
        options.readSetting = [this] { return ScreenshotFolderSetting { shots(), std::nullopt, {} }; };
        monitor = std::make_unique<ScreenshotMonitor>(*library, options);
        monitor->start();
    }
    QString shots() const { return home.path() + QStringLiteral("/Shots"); }

    QTemporaryDir home;
    std::unique_ptr<ScreenshotLibrary> library;
    std::unique_ptr<ScreenshotMonitor> monitor;
};

double cpuSeconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}

// A 5K screenshot written into the folder the way a screenshot tool writes it, until the library
// publishes it: the quiet wait, the read, the decode, the hash and the import.
static void BM_MonitorLatency5K(benchmark::State& state)
{
    WatchedFolder folder;
    QFile fixture(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"));
    fixture.open(QIODevice::ReadOnly);
    QByteArray data = fixture.readAll() + QByteArray(8, '\0');
    std::uint64_t counter = 0;
    for (auto _ : state) {
        ++counter;
        std::memcpy(data.data() + data.size() - 8, &counter, 8); // new bytes each time, not a duplicate
        const size_t before = folder.library->items().size();
        QFile out(folder.shots() + QStringLiteral("/Screenshot %1.png").arg(counter));
        out.open(QIODevice::WriteOnly);
        for (qsizetype at = 0; at < data.size(); at += 256 * 1024) {
            out.write(data.constData() + at, std::min<qsizetype>(256 * 1024, data.size() - at));
            out.flush();
        }
        out.close();
        const QDeadlineTimer deadline(10000);
        while (folder.library->items().size() == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (folder.library->items().size() == before)
            state.SkipWithError("the screenshot never arrived");
    }
}
BENCHMARK(BM_MonitorLatency5K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

// 1,000 files of other kinds and 100 pictures that are no screenshots, all at once: the monitor's
// CPU time until each picture is decided, none of them read.
static void BM_MonitorIgnore1000(benchmark::State& state)
{
    WatchedFolder folder;
    const QByteArray picture(20000, 'p');
    int round = 0;
    for (auto _ : state) {
        ++round;
        ScreenshotHistoryLog::shared().clear();
        const int readsBefore = folder.monitor->filesRead();
        const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double ownStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < 1000; ++i) {
            QFile file(folder.shots() + QStringLiteral("/notes-%1-%2.txt").arg(round).arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(picture.left(500));
        }
        for (int i = 0; i < 100; ++i) {
            QFile file(folder.shots() + QStringLiteral("/holiday-%1-%2.png").arg(round).arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(picture);
        }
        const QDeadlineTimer deadline(10000);
        while (ScreenshotHistoryLog::shared().entries().size() < 100 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double monitorCpu = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart) - (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - ownStart);
        state.SetIterationTime(monitorCpu);
        state.counters["files_read"] = folder.monitor->filesRead() - readsBefore;
        state.counters["decided"] = double(ScreenshotHistoryLog::shared().entries().size());
    }
}
BENCHMARK(BM_MonitorIgnore1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// 150 distinct 5K screenshots copied into the folder at once, as a restored backup or a sync client
// drops them, until the last is imported. peak_mb: the most the process held beyond what it held
// before; rss_after_mb: what it still holds beyond that 10 s after the last import.
static void BM_MonitorBurst150(benchmark::State& state)
{
    constexpr int count = 150;
    QFile fixture(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"));
    fixture.open(QIODevice::ReadOnly);
    const QByteArray picture = fixture.readAll();
    for (auto _ : state) {
        WatchedFolder folder;
        ScreenshotHistoryLog& log = ScreenshotHistoryLog::shared();
        QCoreApplication::processEvents();
        log.clear();
        // Counted as the lines arrive: the GUI thread waits for events instead of scanning the log.
        int imported = 0;
        const QMetaObject::Connection counting = QObject::connect(&log, &ScreenshotHistoryLog::entriesChanged, [&] {
            if (!log.entries().empty() && log.entries().back().kind == ScreenshotHistoryLog::Kind::screenshotFolder
                && log.entries().back().message.startsWith(QLatin1String("Added ")))
                ++imported;
        });
        const auto waitUntil = [](const std::function<bool()>& done, int milliseconds) {
            QEventLoop loop;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, &loop, [&] { if (done()) loop.quit(); });
            look.start(20);
            QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
            loop.exec();
        };
        test::resetPeakResidentMemory();
        const double before = test::residentMegabytes();
        QElapsedTimer clock;
        clock.start();
        for (std::uint64_t i = 0; i < count; ++i) {
            // Eight bytes after the end make each file new to the library; the picture stays the same.
            QFile out(folder.shots() + QStringLiteral("/Screenshot %1.png").arg(i, 3, 10, QLatin1Char('0')));
            out.open(QIODevice::WriteOnly);
            out.write(picture);
            out.write(reinterpret_cast<const char*>(&i), sizeof i);
        }
        waitUntil([&] { return imported >= count; }, 180000);
        const double seconds = double(clock.nsecsElapsed()) * 1e-9;
        if (imported < count) {
            QObject::disconnect(counting);
            state.SkipWithError("not every screenshot was imported");
            return;
        }
        const double peak = test::peakResidentMegabytes() - before;
        waitUntil([] { return false; }, 10000);
        QObject::disconnect(counting);
        state.SetIterationTime(seconds);
        state.counters["peak_mb"] = peak;
        state.counters["rss_after_mb"] = test::residentMegabytes() - before;
        state.counters["items"] = double(folder.library->items().size());
    }
}
BENCHMARK(BM_MonitorBurst150)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

namespace {

// Counts the folder's shots the library adds, as their log lines arrive on the GUI thread, which
// waits for them in its event loop: a loop that polled would spend a core of the CPU time measured.
class AddedCounter {
public:
    AddedCounter()
    {
        ScreenshotHistoryLog& log = ScreenshotHistoryLog::shared();
        m_connection = QObject::connect(&log, &ScreenshotHistoryLog::entriesChanged, [this, &log] {
            if (!log.entries().empty() && log.entries().back().kind == ScreenshotHistoryLog::Kind::screenshotFolder
                && log.entries().back().message.startsWith(QLatin1String("Added ")) && ++added >= m_target && m_loop)
                m_loop->quit();
        });
    }
    ~AddedCounter() { QObject::disconnect(m_connection); }
    bool waitFor(int count, int milliseconds)
    {
        if (added < count) {
            QEventLoop loop;
            QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
            m_target = count;
            m_loop = &loop;
            loop.exec();
            m_loop = nullptr;
        }
        return added >= count;
    }
    int added = 0;

private:
    QMetaObject::Connection m_connection;
    QEventLoop* m_loop = nullptr;
    int m_target = 0;
};

QByteArray smallPng(int seed)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(seed % 256, seed / 256 % 256, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// What a start-up benchmark keeps across its runs: the folders, and the decoder that counts.
// Folders removed only as the process ends. ext4 does not hand out an inode freed in the last
// half minute: it walks past each one, so a start-up benchmark run just after another one removed
// its 20,000 files paid for that walk in every file the library made, and measured the file
// system's memory of the benchmark before it rather than its own cost.
struct FoldersRemovedAtExit {
    ~FoldersRemovedAtExit()
    {
        for (const QString& path : paths)
            QDir(path).removeRecursively();
    }
    QStringList paths;
};

QString folderRemovedAtExit(QTemporaryDir& made)
{
    static FoldersRemovedAtExit folders;
    made.setAutoRemove(false);
    folders.paths << made.path();
    return made.path();
}

struct StartupFolders {
    StartupFolders()
    {
        qputenv("PIXORANDA_HOSTED_TEST", "1");
        ScreenshotHistoryLog::shared();
        qunsetenv("PIXORANDA_HOSTED_TEST");
        QDir().mkpath(shots);
        options.readSetting = [this] { return ScreenshotFolderSetting { shots, std::nullopt, {} }; };
        options.decode = [this](const QByteArray& data) -> std::optional<QImage> {
            ++decoded;
            std::optional<PictureDecoder::Decoded> picture = PictureDecoder::decode(data);
            return picture ? std::optional(std::move(picture->image)) : std::nullopt;
        };
    }
    std::unique_ptr<ScreenshotLibrary> open() const
    {
        return std::make_unique<ScreenshotLibrary>(history, ScreenshotRetention::untilCleared, &QDateTime::currentDateTime, thumbnails);
    }

    QTemporaryDir made;
    const QString home = folderRemovedAtExit(made);
    const QString history = home + QStringLiteral("/History");
    const QString thumbnails = home + QStringLiteral("/Thumbnails");
    const QString shots = home + QStringLiteral("/Shots");
    std::atomic<int> decoded { 0 };
    ScreenshotMonitor::Options options;
};

// The last run of the app, which started with the folder as it is and left its ledger (written
// once the start has looked through the folder, and at the latest when the monitor stops).
bool runUntilTheLedgerIsWritten(const StartupFolders& folders)
{
    {
        auto library = folders.open();
        ScreenshotMonitor monitor(*library, folders.options);
        monitor.start();
        const QDeadlineTimer deadline(5000);
        while (!QFileInfo::exists(ScreenshotMonitor::ledgerPath(folders.history)) && !deadline.hasExpired())
            QThread::msleep(20);
    }
    return QFileInfo::exists(ScreenshotMonitor::ledgerPath(folders.history));
}

// Each run: 10 screenshots come in while the app is away, 5 of them copied in with a year-old file
// time; the time from opening the library to the last of the 10 imported. decoded: the pictures
// that start decoded (only the 10 are new); kept_bytes: the file the monitor keeps about the folder.
void measureStartupCatchUp(benchmark::State& state, StartupFolders& folders)
{
    const std::int64_t yearAgo = QDateTime::currentSecsSinceEpoch() - 365 * 24 * 3600;
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < 10; ++i) {
            const QString path = folders.shots + QStringLiteral("/Screenshot away %1-%2.png").arg(round).arg(i);
            writeBytes(path, smallPng(50000 + round * 10 + i));
            if (i % 2 == 0) {
                const timespec times[2] = { { yearAgo, 0 }, { yearAgo, 0 } };
                ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
            }
        }
        folders.decoded = 0;
        AddedCounter counter;
        QElapsedTimer clock;
        clock.start();
        auto library = folders.open();
        auto monitor = std::make_unique<ScreenshotMonitor>(*library, folders.options);
        monitor->start();
        const bool all = counter.waitFor(10, 10000);
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        state.counters["decoded"] = folders.decoded.load();
        state.counters["imported"] = counter.added;
        if (!all) {
            state.SkipWithError("not every file that came in while away was imported");
            return;
        }
        library->waitUntilIdle();
        monitor.reset(); // writes what it keeps
        state.counters["kept_bytes"] = double(QFileInfo(ScreenshotMonitor::ledgerPath(folders.history)).size());
    }
}

}

// A start with 1,000 screenshots of the folder imported before (the library keeps the newest 100)
// and 10 that came in while the app was away.
static void BM_StartupCatchUp1000(benchmark::State& state)
{
    StartupFolders folders;
    {
        // The 1,000, watched as they came in.
        auto library = folders.open();
        ScreenshotMonitor monitor(*library, folders.options);
        monitor.start();
        AddedCounter counter;
        for (int i = 0; i < 1000; ++i)
            writeBytes(folders.shots + QStringLiteral("/Screenshot %1.png").arg(i, 4, 10, QLatin1Char('0')), smallPng(i));
        if (!counter.waitFor(1000, 120000)) {
            state.SkipWithError("the first thousand were not all imported");
            return;
        }
        library->waitUntilIdle();
    }
    measureStartupCatchUp(state, folders);
}
BENCHMARK(BM_StartupCatchUp1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A start with 20,000 screenshots in the folder, all of them known from the last run (they were
// there when it started), and 10 that came in while the app was away.
static void BM_StartupCatchUp20000(benchmark::State& state)
{
    StartupFolders folders;
    const QDateTime first = QDateTime(QDate(2023, 1, 2), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < 20000; ++i)
        writeBytes(folders.shots + QStringLiteral("/Screenshot From %1.png").arg(first.addSecs(i * 97).toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"))),
            smallPng(i));
    // The last run's start takes what changed in the second before it for what came meanwhile.
    QThread::msleep(1200);
    if (!runUntilTheLedgerIsWritten(folders) || folders.decoded != 0) {
        state.SkipWithError("the last run took the files that were there for new ones");
        return;
    }
    measureStartupCatchUp(state, folders);
}
BENCHMARK(BM_StartupCatchUp20000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A start with N small screenshots copied into the folder while the app was away (a restored
// backup), until the last is imported. cpu_ms_per_import: the process's CPU time per import, which
// must not grow with N; user_ms_per_import and system_ms_per_import split it (the system's share is
// mostly the file system making the library's files, and varies with its state).
static void BM_StartupArrivals(benchmark::State& state)
{
    const int count = int(state.range(0));
    StartupFolders folders;
    if (!runUntilTheLedgerIsWritten(folders)) {
        state.SkipWithError("the last run left no ledger");
        return;
    }
    for (int i = 0; i < count; ++i)
        writeBytes(folders.shots + QStringLiteral("/Screenshot restored %1.png").arg(i, 5, 10, QLatin1Char('0')), smallPng(i));
    for (auto _ : state) {
        AddedCounter counter;
        rusage usageStart {};
        getrusage(RUSAGE_SELF, &usageStart);
        const double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer clock;
        clock.start();
        auto library = folders.open();
        auto monitor = std::make_unique<ScreenshotMonitor>(*library, folders.options);
        monitor->start();
        const bool all = counter.waitFor(count, 60000 + count * 100);
        library->waitUntilIdle();
        const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& from, const timeval& to) {
            return double(to.tv_sec - from.tv_sec) + double(to.tv_usec - from.tv_usec) * 1e-6;
        };
        state.counters["user_ms_per_import"] = seconds(usageStart.ru_utime, usage.ru_utime) * 1000 / std::max(counter.added, 1);
        state.counters["system_ms_per_import"] = seconds(usageStart.ru_stime, usage.ru_stime) * 1000 / std::max(counter.added, 1);
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        state.counters["imported"] = counter.added;
        state.counters["cpu_ms_per_import"] = cpu * 1000 / std::max(counter.added, 1);
        if (!all)
            state.SkipWithError("not every file that came in while away was imported");
    }
}
BENCHMARK(BM_StartupArrivals)->Arg(400)->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
