#include "platform/Bitmap.h"

#include <QFile>
#include <QPainter>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace pixoranda;

namespace {

// The process's mapped memory in KiB.
long virtualSize()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toLong();
    return -1;
}

int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

}

TEST(Bitmap, SmallAndLargeAreTransparentAndWritable)
{
    for (const QSize size : { QSize(3, 2), QSize(5120, 2880), QSize(5761, 3233) }) {
        QImage image = newBitmap(size);
        ASSERT_FALSE(image.isNull()) << size.width();
        EXPECT_EQ(image.size(), size);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(image.bytesPerLine(), size.width() * 4);
        EXPECT_EQ(image.pixel(0, 0), 0u);
        EXPECT_EQ(image.pixel(size.width() - 1, size.height() - 1), 0u);
        EXPECT_EQ(image.pixel(size.width() / 2, size.height() / 2), 0u);

        QPainter(&image).fillRect(0, 0, 2, 2, Qt::red);
        EXPECT_EQ(image.pixel(1, 1), qRgb(255, 0, 0));
        // Copies share until written, then part.
        QImage copy = image;
        copy.setPixel(0, 0, qRgb(0, 0, 255));
        EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
        EXPECT_EQ(copy.pixel(1, 1), qRgb(255, 0, 0));
    }
}

TEST(Bitmap, EmptyOrHugeSizesGiveNoBitmap)
{
    EXPECT_TRUE(newBitmap(0, 10).isNull());
    EXPECT_TRUE(newBitmap(10, -1).isNull());
    EXPECT_TRUE(newBitmap(40000, 40000).isNull());
}

// Released large bitmaps are kept a moment for the next copy, a few at most, then unmapped.
TEST(Bitmap, LargeBitmapsGiveTheirMemoryBack)
{
    { QImage warmUp = newBitmap(4000, 3000); }
    const long before = virtualSize();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 20; ++i) {
        QImage image = newBitmap(4000, 3000);
        image.setPixel(10, 10, 0xFFFFFFFF);
        const QImage shared = image; // the last of the copies releases the mapping
    }
    const long bitmapKiB = 4000L * 3000 * 4 / 1024 + 2048;
    EXPECT_LE(virtualSize(), before + 4 * bitmapKiB);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (virtualSize() > before - bitmapKiB / 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(virtualSize(), before - bitmapKiB / 2) << "the warm-up's bitmap and all later ones are unmapped";
}

// The thread that unmaps kept bitmaps ends with the last of them: an idle application keeps no
// thread for bitmaps it released long ago. Another release starts it again.
TEST(Bitmap, TheThreadThatUnmapsKeptBitmapsEndsWithTheLastOfThem)
{
    const int before = threadCount();
    { QImage image = newBitmap(4000, 3000); }
    EXPECT_EQ(threadCount(), before + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (threadCount() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(threadCount(), before) << "the thread stayed with nothing to unmap";

    { QImage image = newBitmap(4000, 3000); }
    EXPECT_EQ(threadCount(), before + 1) << "a released bitmap is unmapped again";
}

// A copy takes over the memory of a bitmap just released when its size is close; a new bitmap
// that does is cleared, so it is transparent whatever was drawn before.
TEST(Bitmap, ACopyReusesTheMemoryOfOneJustReleased)
{
    const QSize size(5120, 2880);
    const uchar* memory = nullptr;
    {
        QImage drawn = newBitmap(size);
        drawn.fill(Qt::red);
        memory = drawn.constBits();
    }
    QImage copy = bitmapToOverwrite(size);
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(copy.constBits(), memory);
    EXPECT_EQ(copy.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(copy.bytesPerLine(), size.width() * 4);
    copy = QImage();

    const QImage fresh = newBitmap(size);
    for (const QPoint p : { QPoint(0, 0), QPoint(2560, 1440), QPoint(5119, 2879) })
        EXPECT_EQ(fresh.pixel(p), 0u);
    EXPECT_NE(bitmapToOverwrite(QSize(2500, 1200)).constBits(), memory) << "far smaller: its own memory";
    EXPECT_EQ(bitmapToOverwrite(QSize(30, 20)).size(), QSize(30, 20));
    EXPECT_TRUE(bitmapToOverwrite(QSize(0, 20)).isNull());
    EXPECT_TRUE(bitmapToOverwrite(QSize(40000, 40000)).isNull());
}
