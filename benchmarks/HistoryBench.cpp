#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotLibrary.h"
#include "history/Sha256.h"
#include "platform/SerialQueue.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

using namespace pixoranda;

namespace {

QByteArray fixtureBytes()
{
    QFile file(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The library's lines go to the shared log, which must not write into the user's real log file.
void useQuietSharedLog()
{
    qputenv("PIXORANDA_HOSTED_TEST", "1");
    ScreenshotHistoryLog::shared();
    qunsetenv("PIXORANDA_HOSTED_TEST");
}

std::unique_ptr<ScreenshotLibrary> openLibrary(const QTemporaryDir& home, ScreenshotRetention retention = ScreenshotRetention::untilCleared)
{
    useQuietSharedLog();
    return std::make_unique<ScreenshotLibrary>(home.path() + QStringLiteral("/History"), retention,
        &QDateTime::currentDateTime, home.path() + QStringLiteral("/Thumbnails"));
}

// An index of `count` entries dated long ago, each with a picture of `pictureBytes` bytes and, when
// asked, both thumbnails.
void writeHistory(const QString& folder, const QString& thumbnails, int count, const QByteArray& picture, bool withThumbnails)
{
    QDir().mkpath(folder);
    QDir().mkpath(thumbnails);
    nlohmann::json index = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        const QString file = QStringLiteral("20200101-000000-%1-0123456789ab.png").arg(i, 3, 10, QLatin1Char('0'));
        const QString sha = sha256Hex(QByteArray::number(i));
        QFile out(folder + QLatin1Char('/') + file);
        out.open(QIODevice::WriteOnly);
        out.write(picture);
        if (withThumbnails)
            for (const char* suffix : { "-160.png", "-1400.jpg" }) {
                QFile thumbnail(thumbnails + QLatin1Char('/') + sha + QLatin1String(suffix));
                thumbnail.open(QIODevice::WriteOnly);
                thumbnail.write(picture.left(40000));
            }
        index.push_back({ { "file", file.toStdString() }, { "sha256", sha.toStdString() }, { "source", "screenshotFolder" },
            { "date", "2020-01-01T00:00:00Z" }, { "originalName", "Screenshot.png" }, { "pixelWidth", 5120 },
            { "pixelHeight", 2880 }, { "bytes", picture.size() } });
    }
    QFile out(folder + QStringLiteral("/index.json"));
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray::fromStdString(index.dump(2)));
    out.close();
    // On disk, as a real history is: freeing written-back blocks is what makes a removal slow.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    ::syncfs(fd);
    ::close(fd);
}

std::int64_t modificationNanoseconds(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}

// A new 5K screenshot into a full library (100 items): hashed, picture and index flushed to disk,
// and the oldest item removed again by the count limit.
static void BM_LibraryImport5K(benchmark::State& state)
{
    QTemporaryDir home;
    auto library = openLibrary(home);
    library->queue().sync([&] {
        for (int i = 0; i < 100; ++i) {
            QImage small(8, 8, QImage::Format_RGB32);
            small.fill(QColor::fromRgb(i, 255 - i, 7));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            small.save(&buffer, "png");
            library->importData(png, QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder, QStringLiteral("seed.png"));
        }
    });
    // Bytes after the PNG's end change the hash without changing the picture.
    QByteArray data = fixtureBytes() + QByteArray(8, '\0');
    std::uint64_t counter = 0;
    for (auto _ : state) {
        ++counter;
        std::memcpy(data.data() + data.size() - 8, &counter, 8);
        library->queue().sync([&] {
            benchmark::DoNotOptimize(library->importData(data, QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder,
                QStringLiteral("Screenshot.png")));
        });
    }
}
BENCHMARK(BM_LibraryImport5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 5K bytes again: one hash and one lookup, nothing written.
static void BM_LibraryImportDuplicate5K(benchmark::State& state)
{
    QTemporaryDir home;
    auto library = openLibrary(home);
    const QByteArray data = fixtureBytes();
    library->queue().sync([&] {
        library->importData(data, QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder, QStringLiteral("Screenshot.png"));
    });
    const QString index = library->folder() + QStringLiteral("/index.json");
    const std::int64_t before = modificationNanoseconds(index);
    const qsizetype entries = QDir(library->folder()).entryList(QDir::Files | QDir::Hidden).size();
    for (auto _ : state)
        library->queue().sync([&] {
            benchmark::DoNotOptimize(library->importData(data, QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder,
                QStringLiteral("Screenshot.png")));
        });
    const bool indexWritten = modificationNanoseconds(index) != before;
    const qsizetype filesAdded = QDir(library->folder()).entryList(QDir::Files | QDir::Hidden).size() - entries;
    state.counters["files_written"] = double(filesAdded + (indexWritten ? 1 : 0));
}
BENCHMARK(BM_LibraryImportDuplicate5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// A shorter retention that removes all 100 items, their pictures and thumbnails, and saves the index.
static void BM_LibraryCleanup100(benchmark::State& state)
{
    const QByteArray picture = fixtureBytes();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        writeHistory(home.path() + QStringLiteral("/History"), home.path() + QStringLiteral("/Thumbnails"), 100, picture, true);
        auto library = openLibrary(home);
        if (library->items().size() != 100)
            state.SkipWithError("the history did not load");
        state.ResumeTiming();
        library->setRetention(ScreenshotRetention::oneHour);
        library->queue().sync([] { });
        state.PauseTiming();
        library->waitUntilIdle();
        if (!QDir(home.path() + QStringLiteral("/Thumbnails")).isEmpty())
            state.SkipWithError("thumbnails were left");
        library.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LibraryCleanup100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Creation at launch with a 100-entry index: read, check every picture, clean, save.
static void BM_LibraryLaunch100(benchmark::State& state)
{
    QTemporaryDir home;
    writeHistory(home.path() + QStringLiteral("/History"), home.path() + QStringLiteral("/Thumbnails"), 100, QByteArray(1000, 'p'), false);
    for (auto _ : state) {
        auto library = openLibrary(home);
        benchmark::DoNotOptimize(library->items().size());
    }
}
BENCHMARK(BM_LibraryLaunch100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The panel's thumbnails of a 5K capture, made ahead when the capture was added.
static void BM_LibraryThumbnail5K(benchmark::State& state)
{
    QTemporaryDir home;
    auto library = openLibrary(home);
    const QImage shot(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"));
    library->addCapture(shot.convertToFormat(QImage::Format_ARGB32_Premultiplied), QStringLiteral("Pixoranda area capture"), 2);
    library->queue().sync([] { });
    library->queue().sync([] { });
    QCoreApplication::processEvents();
    if (library->items().empty()) {
        state.SkipWithError("the capture was not added");
        return;
    }
    const ScreenshotItem held = library->items()[0];
    for (auto _ : state)
        benchmark::DoNotOptimize(library->thumbnail(held, int(state.range(0))));
}
BENCHMARK(BM_LibraryThumbnail5K)->Arg(160)->Arg(1400)->Unit(benchmark::kMillisecond)->UseRealTime();

// One entry: the list, the system-log line and the appended file line.
static void BM_HistoryLogRecord(benchmark::State& state)
{
    QTemporaryDir home;
    ScreenshotHistoryLog log(home.path() + QStringLiteral("/Pixoranda-history.log"));
    // The system-log line goes to standard error; keep it off the report.
    const int savedError = ::dup(STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDERR_FILENO);
    for (auto _ : state)
        log.record(ScreenshotHistoryLog::Kind::screenshotFolder, QStringLiteral("Added Screenshot 2025-01-07 at 13.15.03.png 5120×2880 (1812 KB, 0123456789ab)"));
    ::dup2(savedError, STDERR_FILENO);
    ::close(devNull);
    ::close(savedError);
}
BENCHMARK(BM_HistoryLogRecord)->Unit(benchmark::kMicrosecond)->UseRealTime();
