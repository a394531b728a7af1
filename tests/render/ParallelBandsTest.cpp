#include "render/ParallelBands.h"

#include <QLinearGradient>
#include <QDir>
#include <QThreadPool>
#include <QPainterPath>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace pixoranda;

namespace {

int threadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

}

TEST(ForEachChunk, VisitsEveryItemOnceAlsoWhenNestedAndConcurrent)
{
    const auto run = [](int count) {
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
        forEachChunk(count, 3, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                // A job inside a job, as drawing steps run inside bands.
                std::atomic<int> inner = 0;
                forEachChunk(40, 4, [&](int b, int e) { inner += e - b; });
                seen[std::size_t(i)] += inner == 40 ? 1 : 100;
            }
        });
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(seen[std::size_t(i)].load(), 1) << count << ": " << i;
    };
    for (const int count : { 0, 1, 2, 7, 100, 1000 })
        run(count);
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] { run(500); });
    for (std::thread& caller : callers)
        caller.join();
}

TEST(PaintInBands, DrawsWhatOnePainterDraws)
{
    const auto paint = [](QPainter& painter) {
        QLinearGradient gradient(0, 0, 300, 500);
        gradient.setColorAt(0, Qt::red);
        gradient.setColorAt(1, Qt::blue);
        painter.fillRect(QRectF(0, 0, 300, 500), gradient);
        QPainterPath path;
        path.addEllipse(QRectF(20.3, 40.7, 250.2, 400.1));
        painter.fillPath(path, QColor(20, 200, 40, 180));
    };
    QImage whole(300, 500, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
        QPainter painter(&whole);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        paint(painter);
    }
    QImage banded(300, 500, QImage::Format_ARGB32_Premultiplied);
    banded.fill(Qt::transparent);
    paintInBands(banded, paint);
    EXPECT_EQ(banded, whole);

    QImage part(300, 500, QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    paintInBands(part, 100, 200, paint);
    EXPECT_EQ(part.pixel(150, 99), 0u);
    EXPECT_EQ(part.pixel(150, 150), whole.pixel(150, 150));
    EXPECT_EQ(part.pixel(150, 200), 0u);
}

// Qt's raster engine cuts a large fill into parts for its global thread pool. Bands painted for a
// task of that pool must not leave the fills waiting for it: with a pool of one thread (a machine
// with one core), that thread is the task itself.
TEST(PaintInBands, ATaskOfQtsGlobalPoolPaintsWhenThePoolHasOneThread)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->waitForDone();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QImage image(2000, 3000, QImage::Format_ARGB32_Premultiplied);
    std::atomic<bool> done = false;
    pool->start([&] {
        paintInBands(image, [](QPainter& painter) {
            QLinearGradient gradient(0, 0, 2000, 3000);
            gradient.setColorAt(0, Qt::red);
            gradient.setColorAt(1, Qt::blue);
            painter.fillRect(QRectF(0, 0, 2000, 3000), gradient);
        });
        done = true;
    });
    for (int i = 0; i < 3000 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool painted = done;
    // More threads let waiting fills go on, so a failure ends the test instead of hanging it.
    pool->setMaxThreadCount(threads);
    pool->waitForDone();
    EXPECT_TRUE(painted) << "the fills waited for the task that waited for them";
    EXPECT_GT(image.pixelColor(0, 0).red(), 250);
    EXPECT_GT(image.pixelColor(1999, 2999).blue(), 250);
}

// An idle tray application keeps no drawing threads: they come with the first large job, serve the
// jobs that follow, and end a few seconds after the last one.
TEST(ForEachChunk, WorkersStartWithTheFirstJobAndEndWhenIdle)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: every chunk runs on the caller";
    const int before = threadCount();
    std::atomic<int> items = 0;
    const auto job = [&] {
        forEachChunk(1000, 1, [&](int begin, int end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            items += end - begin;
        });
    };
    job();
    EXPECT_EQ(items, 1000);
    EXPECT_GT(threadCount(), before);

    for (int i = 0; i < 200 && threadCount() > before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(threadCount(), before) << "idle drawing threads stayed";

    job();
    EXPECT_EQ(items, 2000);
}
