// The clipboard's TIFF read back by two independent decoders: Qt's plugin (over libtiff) and
// ImageMagick, pixel for pixel.
#include "render/TiffWriter.h"
#include "support/ImageMagick.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// A wide picture of many strips: noise rows that deflate cannot shrink, flat rows, and (when
// asked) every alpha level.
QImage testPicture(int width, int height, bool translucent)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = translucent ? (x + y) % 256 : 255;
            const QRgb straight = y % 3 == 0 ? qRgba(200, 40, 90, alpha)
                                             : qRgba(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256)), alpha);
            row[x] = qPremultiply(straight);
        }
    }
    return image;
}

QImage magickDecoded(const QByteArray& tiff, QSize size)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.tiff"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(tiff) != tiff.size())
        return {};
    file.close();
    return test::readByImageMagick(path, size);
}

}

TEST(TiffWriter, DecodersReadBackEveryPixel)
{
    for (const bool translucent : { false, true }) {
        const QImage picture = testPicture(1500, 301, translucent);
        const std::optional<QByteArray> tiff = TiffWriter::encode(picture, 144);
        ASSERT_TRUE(tiff);
        const QImage expected = picture.convertToFormat(QImage::Format_ARGB32);

        const QImage qt = QImage::fromData(*tiff, "tiff");
        EXPECT_EQ(qt.hasAlphaChannel(), translucent);
        EXPECT_TRUE(qt.convertToFormat(QImage::Format_ARGB32) == expected) << "Qt, translucent " << translucent;
        EXPECT_NEAR(qt.dotsPerMeterX() * 0.0254, 144, 0.5);
        // ImageMagick rounds faint straight colours its own way: compared as the premultiplied
        // pixels they stand for.
        EXPECT_TRUE(magickDecoded(*tiff, picture.size()) == picture)
            << "ImageMagick, translucent " << translucent;
    }
}

TEST(TiffWriter, OddFormatsAndNothing)
{
    QImage grey(7, 5, QImage::Format_Grayscale8);
    grey.fill(90);
    const std::optional<QByteArray> tiff = TiffWriter::encode(grey);
    ASSERT_TRUE(tiff);
    EXPECT_EQ(QImage::fromData(*tiff, "tiff").pixel(3, 2), qRgb(90, 90, 90));
    EXPECT_EQ(TiffWriter::encode(QImage()), std::nullopt);
}
