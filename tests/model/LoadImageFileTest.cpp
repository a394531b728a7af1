#include "model/LoadImageFile.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace pixoranda;

namespace {

QString folder()
{
    const QString path = test::temporaryHome() + QStringLiteral("/load-image-file");
    QDir().mkpath(path);
    return path;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// A JPEG whose EXIF block says the camera was turned: orientation 6 means the stored pixels must be
// turned 90° clockwise to be upright.
QByteArray jpegWithOrientation(const QImage& image, quint16 orientation)
{
    const QByteArray jpeg = encoded(image, "jpeg");
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                                            // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);                           // Orientation, SHORT, 1
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray("\0\0", 2);
    tiff += QByteArray("\0\0\0\0", 4);                                           // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray app1("\xff\xe1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xff);
    app1 += payload;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QString write(const QString& name, const QByteArray& bytes)
{
    const QString path = folder() + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// The process's peak resident size so far; each test runs in a process of its own.
long peakKilobytes()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QImage landscape(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, width / 4, height, Qt::red); // the left quarter is red
    return image;
}

}

TEST(LoadImageFile, TurnsAPortraitPhotoUprightAndCapsItsLongestSide)
{
    const QString path = write(QStringLiteral("photo.JPG"), jpegWithOrientation(landscape(6000, 3000), 6));
    const std::optional<QImage> image = loadImageFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(2000, 4000));
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
    // Turned clockwise, the red left quarter of the stored pixels lies along the top.
    EXPECT_GT(qRed(image->pixel(1000, 100)), 200);
    EXPECT_LT(qGreen(image->pixel(1000, 100)), 60);
    EXPECT_GT(qGreen(image->pixel(1000, 3900)), 200);
}

TEST(LoadImageFile, SmallPicturesKeepTheirSize)
{
    const QString path = write(QStringLiteral("small.png"), encoded(landscape(300, 200), "png"));
    const std::optional<QImage> image = loadImageFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(300, 200));
    EXPECT_EQ(image->pixel(10, 10), qRgb(255, 0, 0));
}

TEST(LoadImageFile, ALargePngIsCappedToo)
{
    const QString path = write(QStringLiteral("wide.png"), encoded(landscape(5000, 1000), "png"));
    const std::optional<QImage> image = loadImageFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(4000, 800));
}

TEST(LoadImageFile, APdfGivesItsFirstPage)
{
    const QString path = folder() + QStringLiteral("/doc.PDF");
    {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
        pdf.setPageMargins({});
        QPainter painter(&pdf);
        painter.fillRect(QRect(0, 0, pdf.width() / 2, pdf.height()), Qt::blue);
        pdf.newPage();
        painter.fillRect(QRect(0, 0, pdf.width(), pdf.height()), Qt::green);
    }
    const std::optional<QImage> image = loadImageFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(200, 100));
    EXPECT_EQ(image->pixel(20, 50), qRgb(0, 0, 255));  // first page: blue left half
    EXPECT_EQ(image->pixel(180, 50), qRgb(255, 255, 255));
}

TEST(LoadImageFile, RefusesWhatIsNotARegularPictureFile)
{
    const QString fifo = folder() + QStringLiteral("/pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(loadImageFile(fifo)); // returns at once instead of waiting for a writer
    EXPECT_LT(timer.elapsed(), 2000);

    EXPECT_FALSE(loadImageFile(folder()));
    EXPECT_FALSE(loadImageFile(folder() + QStringLiteral("/missing.png")));
    EXPECT_FALSE(loadImageFile(write(QStringLiteral("garbage.png"), "not a picture")));
    EXPECT_FALSE(loadImageFile(write(QStringLiteral("garbage.pdf"), "%PDF-1.4 nothing")));
}

TEST(LoadImageFile, APngWhoseChunkRunsPastItsEndIsRefusedWithoutMakingRoomForIt)
{
    // A few hundred bytes declaring a 603 MB text chunk: the PNG library makes room for a chunk's
    // whole length before it reads it, so this cost 600 MB and seconds on every drop.
    QByteArray png = encoded(landscape(7, 5), "png");
    const qsizetype end = png.indexOf("IEND") - 4;
    ASSERT_GT(end, 0);
    static constexpr char hugeText[] = "\x24\x00\x00\x25tEXtdate:modify\0002026";
    png.insert(end, QByteArray(hugeText, sizeof hugeText - 1));
    ASSERT_TRUE(loadImageData(encoded(landscape(7, 5), "png"), false).has_value());

    const long before = peakKilobytes();
    EXPECT_FALSE(loadImageData(png, false).has_value());
    EXPECT_FALSE(loadImageFile(write(QStringLiteral("huge-chunk.png"), png)).has_value());
    EXPECT_LT(peakKilobytes() - before, 100 * 1024);
}

TEST(LoadImageFile, AFewBytesClaimingAHugePictureAreNotDecodedInFull)
{
    // 56 bytes of GIF claiming 2566×64516 pixels: GIF cannot be decoded at a reduced size, so the
    // whole 660 MB picture was made before being scaled down, once opening a picture had raised
    // Qt's process-wide allocation limit as it does.
    const QByteArray gif = QByteArray::fromHex("474946383961060a04fcf10000ff0000aa00555500"
                                                "0000aa002c000000000601006070000440300004"
                                                "84070000021fa9d43d6a0f09003b");
    QImageReader::setAllocationLimit(1024);
    // And one pixel framed on a screen of that size: the reader says 1 × 1 and draws the screen.
    const QByteArray framed = QByteArray::fromHex("474946383961060a04fc800000000000ffffff2c0000000001000100000202440100 3b");
    const long before = peakKilobytes();
    EXPECT_FALSE(loadImageData(gif, false).has_value());
    EXPECT_FALSE(loadImageData(framed, false).has_value());
    EXPECT_LT(peakKilobytes() - before, 100 * 1024);
    // A picture of a sensible size still comes in, scaled down.
    const std::optional<QImage> wide = loadImageData(encoded(landscape(5000, 100), "bmp"), false);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->width(), 4000);
}
