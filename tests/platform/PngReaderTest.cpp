/*
 * Checks the project's own PNG reader against Qt's decoder. The pictures it should take must come
 * out pixel for pixel as Qt reads them, in premultiplied ARGB; for the others it must return
 * nothing, so that a caller can turn to another decoder. The files are made on the spot from one
 * sample picture, by Qt, by the project's writer and by ImageMagick for the kinds that need
 * special options.
 */
#include "platform/PngReader.h"
#include "platform/PngWriter.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// Gradients, flat areas, text and noise, so the encoder picks every row filter somewhere.
QImage sample(QImage::Format format, int width = 181, int height = 97)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int noise = int(random.bounded(40));
            // Alpha varies only for ARGB32. For any other format the picture is opaque, even where
            // the format could hold alpha, as RGBA64 can.
            const int alpha = format == QImage::Format_ARGB32 ? (x * 7 + y * 3) % 256 : 255;
            image.setPixel(x, y, qRgba((x * 255 / width + noise) % 256, y < height / 3 ? 200 : (y * 2) % 256,
                                     x < width / 2 ? 30 : noise * 5, alpha));
        }
    QPainter painter(&image);
    painter.drawText(10, 40, QStringLiteral("Sample 123"));
    painter.end();
    // Painted in ARGB32 and converted last, so that one routine serves formats such as greyscale
    // too.
    return image.convertToFormat(format);
}

QByteArray qtPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What Qt's own decoder makes of the bytes, in the system's pixel format.
QImage qtDecoded(const QByteArray& bytes)
{
    // QImage's comparison also looks at the format, so Qt's result is brought to the one the
    // reader returns.
    return QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The PNG ImageMagick writes of a picture with its options.
QByteArray imageMagickPng(const QImage& image, const QStringList& options)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/pngreader");
    QDir().mkpath(folder);
    // Both names are used again by the next call, so the result is returned as bytes and not as a
    // path.
    const QString in = folder + QStringLiteral("/in.png"), out = folder + QStringLiteral("/out.png");
    EXPECT_TRUE(image.save(in));
    QProcess convert;
    // The options stand between input and output, so they apply to the picture already read and to
    // how it is written.
    convert.start(QStringLiteral("convert"), QStringList { in } + options + QStringList { out });
    EXPECT_TRUE(convert.waitForFinished(20000));
    QFile file(out);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

}

TEST(PngReader, ReadsThePlainKindsAsQtDoes)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] {
        { "opaque RGB from Qt", qtPng(sample(QImage::Format_RGB32)) },
        { "RGBA from Qt", qtPng(sample(QImage::Format_ARGB32)) },
        { "greyscale from Qt", qtPng(sample(QImage::Format_Grayscale8)) },
        { "RGBA from our own encoder", *PngWriter::encode(sample(QImage::Format_ARGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied)) },
        { "grey and alpha from ImageMagick",
            imageMagickPng(sample(QImage::Format_ARGB32), { "-colorspace", "Gray", "-define", "png:color-type=4", "-strip" }) },
        { "RGB from ImageMagick, each filter", imageMagickPng(sample(QImage::Format_RGB32), { "-quality", "95", "-strip" }) },
    };
    for (const Case& c : cases) {
        // The limit of 4000 is far above the sample's 181 by 97 pixels, so size plays no part
        // here.
        const std::optional<QImage> decoded = PngReader::decode(c.bytes, 4000);
        // Stops the test on an empty result, since the lines below dereference it.
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->format(), QImage::Format_ARGB32_Premultiplied) << c.name;
        EXPECT_EQ(*decoded, qtDecoded(c.bytes)) << c.name;
    }
}

TEST(PngReader, LeavesEveryOtherKindAndDamageToTheGeneralDecoder)
{
    const QImage picture = sample(QImage::Format_RGB32);
    QByteArray truncated = qtPng(picture);
    // The closing IEND chunk takes 12 bytes, so 40 removes it and 28 bytes before it.
    truncated.chop(40);
    QByteArray damaged = qtPng(picture);
    // XOR with a nonzero value is sure to change the byte, so the chunk it falls in no longer
    // agrees with its checksum.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    struct Case {
        const char* name;
        QByteArray bytes;
        int maxPixelSize = 4000;
    };
    // The sample is 181 pixels wide, so the limit of 180 is one pixel short. The other cases keep
    // the default, which they fit, and so must be refused for their kind or their damage.
    const Case cases[] {
        { "a palette", qtPng(picture.convertToFormat(QImage::Format_Indexed8)) },
        { "16 bits per sample", qtPng(sample(QImage::Format_RGBA64)) },
        { "interlaced", imageMagickPng(picture, { "-interlace", "PNG", "-strip" }) },
        { "a gamma of its own", imageMagickPng(picture, { "-define", "png:include-chunk=gAMA" }) },
        { "larger than asked for", qtPng(picture), 180 },
        { "truncated", truncated },
        { "a damaged chunk", damaged },
        { "not a PNG", QByteArray("GIF89a and more") },
        { "nothing", QByteArray() },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(PngReader::decode(c.bytes, c.maxPixelSize)) << c.name;
}
