/*
 * Checks the PNG writer by reading its files back with Qt and ImageMagick and comparing pixels,
 * header bytes, density and size. Real screenshots, noise and a drawn composition cover pictures
 * that shrink well and pictures that hardly shrink. The sources are mostly brought to
 * premultiplied ARGB first, because QImage finds two pictures equal only when their formats match.
 * The last test covers encoding under a size limit, where the writer may give up instead of
 * returning a file.
 */
#include "platform/PngWriter.h"
#include "support/ImageMagick.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

QString writeTemporary(const QString& name, const QByteArray& data)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/png");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    // Truncating matters because the same name is written again for each case; a shorter file
    // would otherwise keep the tail of a longer one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    // The file object closes as the function returns, which flushes the bytes, so the path can be
    // handed to another program at once.
    return path;
}


QByteArray qtPng(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Uses the writer's default settings, which are the yardstick for the size comparison.
    QImageWriter(&buffer, "png").write(image);
    return data;
}

QImage premultiplied(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

QImage fixture(const char* name) { return premultiplied(QImage(test::fixturePath(QString::fromLatin1(name)))); }

// Every alpha level over every colour, and noise that deflate cannot shrink.
QImage translucentNoise(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A fixed seed keeps the noise, and with it the encoded bytes, the same from run to run.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qPremultiply(QRgb(random.generate())));
    return image;
}

// What the renderer makes of a shot with a background: a gradient canvas, soft shadow-like
// translucency, a flat screenshot on top.
QImage styledShot(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents. Clearing it also leaves the corners outside the rounded
    // canvas transparent, so the result really needs alpha.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(137, 247, 254));
    gradient.setColorAt(1, QColor(102, 166, 255));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, width, height), 40, 40);
    // Each step is one pixel larger on every side and nearly clear, so the layers add up towards
    // the middle and fade outwards, giving many slightly different alpha values.
    for (int i = 0; i < 20; ++i)
        painter.fillRect(QRect(width / 10 - i, height / 10 - i + 20, width * 8 / 10 + 2 * i, height * 8 / 10 + 2 * i), QColor(0, 0, 0, 4));
    const QImage shot(test::fixturePath(QStringLiteral("shot-2560x1600.png")));
    painter.drawImage(QRect(width / 10, height / 10, width * 8 / 10, height * 8 / 10), shot);
    return image;
}

}

TEST(PngWriter, DecodesToExactlyTheSourcePixels)
{
    struct Case {
        const char* name;
        QImage image;
    };
    // The single pixel, column and row have no neighbour to the left, above or both, which is
    // where row filters meet their edges. The odd sizes of the noise avoid round row lengths.
    const Case cases[] = {
        { "screenshot", fixture("shot-2560x1600.png") },
        { "translucent noise", translucentNoise(613, 1201) },
        { "one pixel", translucentNoise(1, 1) },
        { "one column", translucentNoise(1, 300) },
        { "one row", translucentNoise(3000, 1) },
        { "styled", styledShot(1400, 900) },
    };
    for (const Case& c : cases) {
        for (const auto compression : { PngWriter::Compression::compact, PngWriter::Compression::quick }) {
            const std::optional<QByteArray> png = PngWriter::encode(c.image, std::nullopt, compression);
            ASSERT_TRUE(png) << c.name;
            const QString path = writeTemporary(QStringLiteral("exact.png"), *png);
            // Two independent decoders are asked, so a file that only one of them tolerates still
            // fails.
            EXPECT_EQ(test::readByImageMagick(path, c.image.size()), c.image) << c.name << int(compression);
            const QImage read = QImage::fromData(*png, "png");
            EXPECT_EQ(premultiplied(read), c.image) << c.name << int(compression);
        }
    }
}

TEST(PngWriter, OpaquePicturesAreWrittenWithoutAlpha)
{
    const QImage shot = fixture("shot-2560x1600.png");
    // The format can hold alpha although the picture is opaque, so the writer has to look at the
    // pixels and not just at the format.
    ASSERT_TRUE(shot.hasAlphaChannel());
    const QByteArray png = *PngWriter::encode(shot);
    // The colour type follows 8 bytes of signature, 8 of chunk length and type, 8 of width and
    // height and 1 of bit depth, which puts it at offset 25.
    EXPECT_EQ(png[25], 2) << "colour type RGB";
    EXPECT_EQ(PngWriter::encode(translucentNoise(4, 4))->at(25), 6) << "colour type RGBA";
}

TEST(PngWriter, TakesAnyImageFormat)
{
    const QImage source = styledShot(320, 200);
    for (QImage::Format format : { QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_RGBA8888,
             QImage::Format_Grayscale8, QImage::Format_Indexed8 }) {
        // The expected picture is the converted one, not the source: greyscale or a palette has
        // already lost colours that the writer cannot bring back.
        const QImage image = source.convertToFormat(format);
        const std::optional<QByteArray> png = PngWriter::encode(image);
        ASSERT_TRUE(png) << format;
        EXPECT_EQ(QImage::fromData(*png, "png").convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32))
            << format;
    }
    // A null image gives no file, not an empty one.
    EXPECT_EQ(PngWriter::encode(QImage()), std::nullopt);
}

TEST(PngWriter, RecordsTheDensity)
{
    const QImage image = styledShot(200, 100);
    const QImage dense = QImage::fromData(*PngWriter::encode(image, 144), "png");
    // PNG stores pixels per metre as whole numbers: 144 / 0.0254 is 5669.29, rounded to 5669.
    EXPECT_EQ(dense.dotsPerMeterX(), 5669);
    EXPECT_EQ(dense.dotsPerMeterY(), 5669);
    // Without a density no pHYs chunk is written, while an explicit 72 is recorded like any other
    // value.
    EXPECT_FALSE(PngWriter::encode(image)->contains("pHYs"));
    EXPECT_TRUE(PngWriter::encode(image, 72)->contains("pHYs"));
}

TEST(PngWriter, IsAtMostATenthLargerThanQtsWriter)
{
    struct Case {
        const char* name;
        QImage image;
    };
    const Case cases[] = {
        { "5K screenshot", fixture("shot-5120x2880.png") },
        { "2.5K screenshot", fixture("shot-2560x1600.png") },
        { "styled", styledShot(2000, 1300) },
    };
    for (const Case& c : cases) {
        const qsizetype ours = PngWriter::encode(c.image)->size();
        const qsizetype qt = qtPng(c.image).size();
        // The bound is relative: against a Qt file of 1,000,000 bytes ours may take up to
        // 1,100,000.
        EXPECT_LE(double(ours), 1.1 * double(qt)) << c.name << ": " << ours << " against " << qt;
    }
}

TEST(PngWriter, ALimitGivesUpOnPicturesThatDoNotFit)
{
    QImage flat(2000, 1200, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(200, 40, 90));
    const std::optional<QByteArray> whole = PngWriter::encode(flat);
    ASSERT_TRUE(whole);
    // Under the limit: exactly the same file as without one.
    EXPECT_EQ(PngWriter::encodeWithin(flat, whole->size() + 1), whole);
    // The limit itself is already too much: a file must be smaller than it, so size + 1 passes
    // above and size fails here.
    EXPECT_FALSE(PngWriter::encodeWithin(flat, whole->size()));

    QImage noisy(1600, 1000, QImage::Format_RGB32);
    quint32 state = 1;
    for (int y = 0; y < noisy.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(noisy.scanLine(y));
        for (int x = 0; x < noisy.width(); ++x) {
            // Unsigned arithmetic wraps around by definition, so the sequence is the same
            // everywhere.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits of the state become the colour and the top byte is forced to
            // opaque.
            row[x] = 0xff000000u | (state >> 8);
        }
    }
    // The colours alone come to 1600 * 1000 * 3 = 4,800,000 bytes and hardly compress, so 900,000
    // is far out of reach.
    EXPECT_FALSE(PngWriter::encodeWithin(noisy, 900000));
    // This limit is far above the raw size, so the same picture must now succeed and decode
    // without loss.
    const std::optional<QByteArray> roomy = PngWriter::encodeWithin(noisy, 100'000'000);
    ASSERT_TRUE(roomy);
    EXPECT_EQ(QImage::fromData(*roomy, "PNG"), noisy);
}
