#include "platform/Bitmap.h"

#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

int mappingCount()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return int(maps.readAll().count('\n'));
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

TEST(Bitmap, LargeBitmapsGiveTheirMemoryBack)
{
    { QImage warmUp = newBitmap(4000, 3000); }
    const int before = mappingCount();
    for (int i = 0; i < 20; ++i) {
        QImage image = newBitmap(4000, 3000);
        image.setPixel(10, 10, 0xFFFFFFFF);
        const QImage shared = image; // the last of the copies releases the mapping
    }
    EXPECT_EQ(mappingCount(), before);
}
