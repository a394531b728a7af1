/*
 * Checks encoded exports by writing them to temporary files, reading them back with command-line
 * tools and comparing size, density, transparency and pixels with the source. A synthetic picture
 * passes through the encoder, a file and a decoder, and the helpers for transparency and mean
 * error judge what comes back. The flattening onto white is the reference for opaque output, so it
 * is itself tested against QPainter. The tests need the tools they call, such as dwebp, avifdec
 * and pdfimages, to be installed.
 */
#include "export/BmpWriter.h"
#include "export/ExportEncoder.h"
#include "support/ExportTestFiles.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>

using namespace pixoranda;
using test::run;
using test::temporaryPath;
using test::ToolRun;
using test::writeFile;

namespace {

// A small stand-in for a rendered screenshot: a gradient, flat panels of strong colours (a swapped
// channel shows at once), thin dark lines like text, square transparent corners and a
// half-transparent strip along the bottom.
QImage picture(int width = 300, int height = 200)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and the corners are never painted, so this fill is
    // what makes them transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(30, 120, 250));
    gradient.setColorAt(1, QColor(250, 180, 40));
    // This and the next rectangle overlap in a cross. At 300 × 200 the first covers x 20 to 279
    // and the second y 20 to 179, which leaves squares of 20 pixels at the corners untouched.
    painter.fillRect(QRect(20, 0, width - 40, height), gradient);
    painter.fillRect(QRect(0, 20, width, height - 40), gradient);
    painter.fillRect(QRect(40, 40, 80, 60), QColor(230, 20, 20));
    painter.fillRect(QRect(140, 40, 80, 60), QColor(20, 200, 60));
    painter.fillRect(QRect(40, 110, 180, 50), Qt::white);
    for (int y = 118; y < 156; y += 8)
        painter.fillRect(QRect(48, y, 150, 2), QColor(40, 40, 40));
    // Source mode replaces pixels together with their alpha. The default source-over would blend
    // the strip into the opaque gradient and leave nothing half-transparent there. A picture of 12
    // rows or fewer is covered by the strip entirely.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, height - 12, width, 12), QColor(0, 0, 160, 100));
    return image;
}

// Decodes a file with a tool that shares no code with our encoders and loads the PNG it writes.
QImage decodeIndependently(ExportFormat format, const QString& path)
{
    const QString png = path + QStringLiteral(".decoded.png");
    // A PNG left by an earlier call with the same path would otherwise be loaded as the result if
    // the tool wrote nothing.
    QFile::remove(png);
    ToolRun result;
    switch (format) {
    case ExportFormat::webp:
        result = run(QStringLiteral("dwebp"), { path, QStringLiteral("-o"), png });
        break;
    case ExportFormat::heic:
        result = run(QStringLiteral("heif-convert"), { path, png });
        break;
    case ExportFormat::avif:
        result = run(QStringLiteral("avifdec"), { path, png });
        break;
    default:
        // The PNG32 prefix makes ImageMagick write RGBA with 8 bits per channel, rather than pick
        // a palette or grey PNG to suit the colours.
        result = run(QStringLiteral("/usr/bin/convert"), { path, QStringLiteral("PNG32:") + png });
        break;
    }
    // An ASSERT cannot be used in a function that returns a value. After a failed run with no
    // output file the returned image is null, which callers can test for.
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.output);
    return QImage(png);
}

// What ImageMagick reports about a file. The zeros remain when its output has fewer than three
// fields, so a comparison with a real density then fails.
struct Described {
    int width = 0;
    int height = 0;
    double dotsPerInch = 0;
};

// Asks for density in dots per inch whatever unit the file stores, so formats can be compared with
// one number. The info: target prints the text without writing an image. Fields that are not
// numbers become 0.
Described describe(const QString& path)
{
    const ToolRun result = run(QStringLiteral("/usr/bin/convert"),
        { path, QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-format"), QStringLiteral("%w %h %x"),
            QStringLiteral("info:") });
    const QStringList fields = result.output.trimmed().split(QLatin1Char(' '));
    if (fields.size() < 3)
        return {};
    return { fields[0].toInt(), fields[1].toInt(), fields[2].toDouble() };
}

// Counts partial and full transparency alike and stops at the first such pixel. Formats without an
// alpha channel convert to alpha 255 and so give false.
bool anyTransparent(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) < 255)
                return true;
    return false;
}

// Mean absolute difference of the premultiplied channels; with `levelsOnly`, only over pixels
// that are fully opaque or fully transparent in the expected picture.
double meanError(const QImage& decoded, const QImage& expected, bool levelsOnly = false)
{
    // Premultiplied, a fully transparent pixel has zero in every colour channel, so a colour that
    // a decoder keeps hidden under alpha 0 does not count as an error.
    const QImage a = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The loops index both images by the size of the first. A mismatch returns a value far above
    // every limit used here, so it fails the comparison.
    if (a.size() != b.size())
        return 1e9;
    double sum = 0;
    qint64 count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The alpha of the expected picture decides, so a pixel that should be opaque but was
            // decoded as transparent is still counted.
            if (levelsOnly && qAlpha(q) != 0 && qAlpha(q) != 255)
                continue;
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                + std::abs(qAlpha(p) - qAlpha(q));
            count += 4;
        }
    // The mean is per channel, not per pixel: one pixel that is off by 8 in red alone gives 8 / 4
    // = 2. If no pixel was counted, the result is NaN, which fails EXPECT_LE.
    return sum / double(count);
}

// Options not set here, such as retina, keep their defaults.
ExportOptions optionsFor(ExportFormat format, bool keepTransparency = true)
{
    ExportOptions options;
    options.format = format;
    options.keepTransparency = keepTransparency;
    return options;
}

}

TEST(ExportDensity, RetinaKeepsTheScaleOtherwiseDenseCapturesComeDownToOne)
{
    struct Case {
        bool retina;
        double scale;
        ExportDensity expected;
    };
    // The first expected value is the resulting density, the second the factor by which pixels are
    // scaled, absent when they stay as they are. Without retina, scale 3 gives density 1 and
    // factor 1/3. A scale of 0.5 is never raised to 1, with or without retina.
    const Case cases[] = {
        { true, 2, { 2, std::nullopt } },
        { false, 2, { 1, 0.5 } },
        { false, 3, { 1, 1.0 / 3 } },
        { false, 1, { 1, std::nullopt } },
        { false, 0.5, { 0.5, std::nullopt } },
        { true, 0.5, { 0.5, std::nullopt } },
    };
    for (const Case& c : cases) {
        ExportOptions options;
        options.retina = c.retina;
        EXPECT_EQ(exportDensity(options, c.scale), c.expected) << c.retina << " " << c.scale;
    }
}

TEST(ExportEncoder, LossyQualityIsClampedToATenthAndOne)
{
    // Quality is a percentage divided by 100 and held within 0.1 and 1, so 11 is the first whole
    // number above the floor. NaN must be handled on purpose: comparisons with it are false, so a
    // plain clamp would let it through.
    const std::pair<double, double> cases[] = { { 5, 0.1 }, { 10, 0.1 }, { 11, 0.11 }, { 85, 0.85 }, { 100, 1 }, { 150, 1 },
        { -3, 0.1 }, { std::nan(""), 0.1 } };
    for (const auto& [quality, expected] : cases)
        EXPECT_DOUBLE_EQ(lossyCompressionQuality(quality), expected) << quality;
}

TEST(ExportEncoder, FormatsWithoutTransparencyAlwaysFlatten)
{
    // Runs over the whole name table, so a format added there is expected to keep alpha unless it
    // is listed as opaque below. SVG counts as keeping it.
    for (const auto& [format, raw] : exportFormatNames) {
        const bool opaqueFormat = format == ExportFormat::jpeg || format == ExportFormat::pdf || format == ExportFormat::bmp;
        EXPECT_EQ(keepsAlpha(optionsFor(format, true)), !opaqueFormat) << raw;
        EXPECT_FALSE(keepsAlpha(optionsFor(format, false))) << raw;
    }
}

TEST(ExportEncoder, FlattenOntoWhite)
{
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    // setPixel stores the value as given, so it must already be premultiplied for this format: red
    // 255 at alpha 128 is stored as red 128.
    image.setPixel(0, 0, qPremultiply(qRgba(255, 0, 0, 128)));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const std::optional<QImage> flat = flattenOntoWhite(image);
    ASSERT_TRUE(flat);
    EXPECT_FALSE(flat->hasAlphaChannel());
    EXPECT_EQ(flat->size(), image.size());
    EXPECT_EQ(flat->pixel(1, 0), qRgb(255, 255, 255));
    // White contributes 255 - 128 = 127 to each channel. Red becomes 128 + 127 = 255, while green
    // and blue become 0 + 127. The tolerance of 1 allows for rounding.
    const QRgb half = flat->pixel(0, 0);
    EXPECT_EQ(qRed(half), 255);
    EXPECT_NEAR(qGreen(half), 127, 1);
    EXPECT_NEAR(qBlue(half), 127, 1);
    // A null image gives no result rather than an empty image.
    EXPECT_FALSE(flattenOntoWhite(QImage()));
}

// Every alpha over every channel value: what a painter's source-over onto white gives, whether the
// picture comes premultiplied (the renderer's own pixels) or in another format.
TEST(ExportEncoder, FlattenOntoWhiteIsSourceOverWhite)
{
    QImage straight(256, 200, QImage::Format_ARGB32); // rows enough to be split across threads
    // The column is the alpha, so each row runs through all values from 0 to 255, while the
    // channels vary with the row. At x = 3, y = 10 the pixel has alpha 3, red 10, green 245 and
    // blue (21 + 10) % 256 = 31.
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x)
            straight.setPixel(x, y, qRgba(y, 255 - y, (x * 7 + y) % 256, x));
    for (const QImage& image : { straight, straight.convertToFormat(QImage::Format_ARGB32_Premultiplied) }) {
        QImage expected(image.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.drawImage(0, 0, image);
        // Ending the painter completes the drawing before the image is compared.
        painter.end();
        const std::optional<QImage> flat = flattenOntoWhite(image);
        ASSERT_TRUE(flat);
        EXPECT_EQ(flat->format(), QImage::Format_RGB32) << image.format();
        // No tolerance is given: a rounding that differs from QPainter's by one level in a single
        // pixel fails the test.
        EXPECT_EQ(*flat, expected) << image.format();
    }
}

// Every raster format, read back by a decoder of its own: the pixel size, the density where the
// format records one, the transparency where it is kept, and pixels close to the source.
TEST(ExportEncoder, EveryFormatDecodesBackWithAnIndependentTool)
{
    struct Case {
        ExportFormat format;
        bool keepsTransparency;
        bool recordsDensity;
        double maximumError; // mean per channel, 0...255
    };
    // A maximum error of 0 demands the exact pixels back. The limit of 3 leaves room for lossy
    // coding and, for GIF, for the reduction to a palette.
    const Case cases[] = {
        { ExportFormat::png, true, true, 0 },
        { ExportFormat::tiff, true, true, 0 },
        { ExportFormat::bmp, false, true, 0 },
        { ExportFormat::jpeg, false, true, 3 },
        { ExportFormat::webp, true, false, 3 },
        { ExportFormat::heic, true, false, 3 },
        { ExportFormat::avif, true, false, 3 },
        { ExportFormat::gif, true, false, 3 },
    };
    // Odd sides: the 4:2:0 formats must not lose the last row or column.
    const QImage source = picture(301, 201);
    const QImage flat = *flattenOntoWhite(source);
    for (const Case& c : cases) {
        const std::string raw(rawValue(c.format));
        const std::optional<QByteArray> data = encodeExport(source, optionsFor(c.format), 2);
        // Leaves the test when there is no data, because the optional is dereferenced below. The
        // order of the operands keeps isEmpty from being called on an absent value.
        ASSERT_TRUE(data && !data->isEmpty()) << raw;
        const QString path = writeFile(QStringLiteral("every.") + fileExtension(c.format), *data);

        const QImage decoded = decodeIndependently(c.format, path);
        ASSERT_FALSE(decoded.isNull()) << raw;
        EXPECT_EQ(decoded.size(), source.size()) << raw;
        EXPECT_EQ(anyTransparent(decoded), c.keepsTransparency) << raw;
        const QImage& expected = c.keepsTransparency ? source : flat;
        // GIF pixels are either opaque or transparent, so the strip of alpha 100 has no faithful
        // counterpart and is left out of the mean for that format.
        EXPECT_LE(meanError(decoded, expected, c.format == ExportFormat::gif), c.maximumError) << raw;
        if (c.recordsDensity) {
            // Density 2 stands for 2 × 72 = 144 dots per inch. The tolerance is needed because PNG
            // stores whole pixels per metre: 144 dots per inch is 5669.29, stored as 5669, which
            // reads back as about 143.99.
            EXPECT_NEAR(describe(path).dotsPerInch, 144, 0.05) << raw;
        }
    }
}

TEST(ExportEncoder, ToolsSeeTheAlphaOfHeicAndAvif)
{
    const QImage source = picture(120, 80);
    const QString heic = writeFile(QStringLiteral("alpha.heic"), *encodeExport(source, optionsFor(ExportFormat::heic), 1));
    EXPECT_TRUE(run(QStringLiteral("heif-info"), { heic }).output.contains(QStringLiteral("alpha channel: yes")));
    const QString avif = writeFile(QStringLiteral("alpha.avif"), *encodeExport(source, optionsFor(ExportFormat::avif), 1));
    const QString info = run(QStringLiteral("avifdec"), { QStringLiteral("--info"), avif }).output;
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Resolution\\s*:\\s*120x80")))) << qPrintable(info);
    // Either wording shows that the file has an alpha plane, so the test does not depend on how
    // the colours are stored beside it.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Alpha\\s*:\\s*Premultiplied|Alpha\\s*:\\s*Not premultiplied"))))
        << qPrintable(info);

    // The same picture with transparency turned off must carry no alpha plane at all, not merely
    // one that is opaque everywhere.
    const QString opaqueHeic
        = writeFile(QStringLiteral("opaque.heic"), *encodeExport(source, optionsFor(ExportFormat::heic, false), 1));
    const QString heicInfo = run(QStringLiteral("heif-info"), { opaqueHeic }).output;
    EXPECT_TRUE(heicInfo.contains(QStringLiteral("alpha channel: no"))) << qPrintable(heicInfo);
    EXPECT_TRUE(heicInfo.contains(QStringLiteral("120x80"))) << qPrintable(heicInfo);
}

TEST(ExportEncoder, TransparencyOffFlattensOntoWhite)
{
    const QImage source = picture();
    const QImage flat = *flattenOntoWhite(source);
    // The formats listed can all store alpha, so here it is the option, not the format, that
    // causes the flattening.
    for (ExportFormat format : { ExportFormat::png, ExportFormat::tiff, ExportFormat::webp, ExportFormat::gif }) {
        const std::string raw(rawValue(format));
        const QString path = writeFile(QStringLiteral("flat.") + fileExtension(format),
            *encodeExport(source, optionsFor(format, false), 1));
        const QImage decoded = decodeIndependently(format, path);
        EXPECT_FALSE(anyTransparent(decoded)) << raw;
        // GIF needs no exception for partial alpha here, since the flattened reference is opaque
        // everywhere.
        EXPECT_LE(meanError(decoded, flat), format == ExportFormat::png || format == ExportFormat::tiff ? 0 : 3) << raw;
    }
}

// An opaque picture is not flattened again; it still comes out opaque and unchanged.
TEST(ExportEncoder, OpaquePicturesInAnAlphaFormatStayExact)
{
    const QImage source = *flattenOntoWhite(picture());
    // Gives the picture a format with an alpha channel in which every alpha is 255. The format
    // alone therefore does not tell whether anything is transparent.
    const QImage opaque = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (ExportFormat format : { ExportFormat::bmp, ExportFormat::tiff, ExportFormat::png, ExportFormat::jpeg }) {
        // With no transparent pixel to keep or remove, both settings must give the same pixels.
        for (bool keepTransparency : { true, false }) {
            const std::string raw(rawValue(format));
            const QString path = writeFile(QStringLiteral("opaque.") + fileExtension(format),
                *encodeExport(opaque, optionsFor(format, keepTransparency), 2));
            const QImage decoded = decodeIndependently(format, path);
            EXPECT_FALSE(anyTransparent(decoded)) << raw;
            EXPECT_LE(meanError(decoded, source), format == ExportFormat::jpeg ? 3 : 0) << raw;
            EXPECT_NEAR(describe(path).dotsPerInch, 144, 0.05) << raw;
        }
    }
    const QString pdf = writeFile(QStringLiteral("opaque.pdf"), *encodeExport(opaque, optionsFor(ExportFormat::pdf), 2));
    const QString list = run(QStringLiteral("pdfimages"), { QStringLiteral("-list"), pdf }).output;
    // pdfimages lists an alpha mask as a separate entry of type smask. The second check makes sure
    // that the list holds an image, since an empty list would pass the first one too.
    EXPECT_FALSE(list.contains(QStringLiteral("smask"))) << qPrintable(list);
    EXPECT_TRUE(list.contains(QStringLiteral("image"))) << qPrintable(list);
}

TEST(ExportEncoder, OneToOneDensityIsSeventyTwoDotsPerInch)
{
    for (ExportFormat format : { ExportFormat::png, ExportFormat::jpeg }) {
        const QString path = writeFile(QStringLiteral("plain.") + fileExtension(format),
            *encodeExport(picture(), optionsFor(format), 1));
        // 72 dots per inch is 2834.65 pixels per metre, which PNG rounds to 2835, or about 72.01
        // on reading back.
        EXPECT_NEAR(describe(path).dotsPerInch, 72, 0.05) << rawValue(format);
    }
}

TEST(ExportEncoder, NothingForSvgOrAnEmptyPicture)
{
    // encodeExport returns nothing for SVG even when the picture is valid.
    EXPECT_EQ(encodeExport(picture(), optionsFor(ExportFormat::svg), 2), std::nullopt);
    EXPECT_EQ(encodeExport(QImage(), optionsFor(ExportFormat::png), 2), std::nullopt);
    EXPECT_EQ(encodePDF(QImage(), 1), std::nullopt);
    // The page side in points is the pixel side divided by the scale, so a scale of 0 has no page
    // size.
    EXPECT_EQ(encodePDF(picture(), 0), std::nullopt);
    // WebP cannot be wider than 16383 pixels.
    QImage wide(16400, 2, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::red);
    EXPECT_EQ(encodeExport(wide, optionsFor(ExportFormat::webp), 1), std::nullopt);
}

// A PDF export holds the flattened pixels exactly, on a page of the picture's size in points, which
// a renderer at 72 dots per inch per pixel per point draws at the picture's own pixel size. Poppler
// reads the file without a complaint (it reports any repair of a broken cross-reference table).
TEST(ExportEncoder, PdfEmbedsThePixelsWithoutLoss)
{
    struct Case {
        int width;
        int height;
        double scale;
    };
    // The sizes include odd sides, a single pixel and fractional pages: 301 pixels at scale 2 make
    // 150.5 points, and 1001 at 1.25 make 800.8.
    const Case cases[] = { { 300, 200, 2 }, { 200, 300, 1 }, { 301, 201, 2 }, { 1001, 7, 3 }, { 1001, 7, 1.25 }, { 1, 1, 1 } };
    for (const Case& c : cases) {
        const QImage source = picture(c.width, c.height);
        const std::optional<QByteArray> pdf = encodeExport(source, optionsFor(ExportFormat::pdf), c.scale);
        ASSERT_TRUE(pdf);
        const QString path = writeFile(QStringLiteral("page.pdf"), *pdf);

        const QString info = run(QStringLiteral("pdfinfo"), { path }).output;
        EXPECT_FALSE(info.contains(QStringLiteral("Error")) || info.contains(QStringLiteral("Warning"))) << qPrintable(info);
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << qPrintable(info);
        const QRegularExpressionMatch page = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
        // The captured numbers below exist only after a match.
        ASSERT_TRUE(page.hasMatch()) << qPrintable(info);
        EXPECT_NEAR(page.captured(1).toDouble(), c.width / c.scale, 0.01) << qPrintable(info);
        EXPECT_NEAR(page.captured(2).toDouble(), c.height / c.scale, 0.01) << qPrintable(info);

        const QString rendered = temporaryPath(QStringLiteral("rendered"));
        QFile::remove(rendered + QStringLiteral(".png"));
        // With -singlefile pdftoppm adds no page number, so the output is the given name plus
        // .png. At scale 1.25 the resolution is 90, and a page of 800.8 points gives 800.8 × 90 /
        // 72 = 1001 pixels.
        const ToolRun drawn = run(QStringLiteral("pdftoppm"),
            { QStringLiteral("-r"), QString::number(72 * c.scale), QStringLiteral("-singlefile"), QStringLiteral("-png"), path, rendered });
        ASSERT_EQ(drawn.exitCode, 0) << qPrintable(drawn.output);
        EXPECT_EQ(QImage(rendered + QStringLiteral(".png")).size(), source.size()) << c.width << " × " << c.height;

        const QString prefix = temporaryPath(QStringLiteral("embedded"));
        // pdfimages numbers its files from 000. Removing the old one keeps the image of the
        // previous case from being read if nothing is extracted.
        QFile::remove(prefix + QStringLiteral("-000.png"));
        ASSERT_EQ(run(QStringLiteral("pdfimages"), { QStringLiteral("-png"), path, prefix }).exitCode, 0);
        const QImage embedded(prefix + QStringLiteral("-000.png"));
        ASSERT_FALSE(embedded.isNull());
        EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("-001.png"))) << "one image, no soft mask";
        // QImage equality also compares formats, and the PNG reader picks one to suit the file, so
        // both sides are brought to RGB32 first.
        EXPECT_EQ(embedded.convertToFormat(QImage::Format_RGB32), flattenOntoWhite(source)->convertToFormat(QImage::Format_RGB32));
    }
}

// Handed a transparent picture directly, the PDF holds what the page shows of it: the picture over
// white.
TEST(ExportEncoder, PdfOfATransparentPictureEmbedsItOverWhite)
{
    const QImage source = picture();
    // Calls encodePDF without any export options, so it has to deal with the alpha of the picture
    // itself.
    const std::optional<QByteArray> pdf = encodePDF(source, 1);
    ASSERT_TRUE(pdf);
    const QString path = writeFile(QStringLiteral("transparent.pdf"), *pdf);
    const QString prefix = temporaryPath(QStringLiteral("over-white"));
    QFile::remove(prefix + QStringLiteral("-000.png"));
    ASSERT_EQ(run(QStringLiteral("pdfimages"), { QStringLiteral("-png"), path, prefix }).exitCode, 0);
    const QImage embedded(prefix + QStringLiteral("-000.png"));
    EXPECT_EQ(embedded.convertToFormat(QImage::Format_RGB32), flattenOntoWhite(source)->convertToFormat(QImage::Format_RGB32));
}

// The BMP writer makes the very file Qt's writer makes of the same pixels: headers, density,
// bottom-up rows and the padding of rows whose length is not a multiple of four bytes, and
// transparent premultiplied pixels written straight as Qt's conversion does.
TEST(ExportEncoder, BmpIsTheFileQtsWriterMakes)
{
    // Rows take 3 bytes per pixel, so widths 1, 2, 3, 4 and 301 give 3, 6, 9, 12 and 903 bytes,
    // which need 1, 2, 3, 0 and 1 bytes of padding. Together they cover every possible remainder.
    const QSize sizes[] = { { 1, 1 }, { 2, 3 }, { 3, 2 }, { 4, 5 }, { 301, 201 } };
    for (const QSize size : sizes) {
        // Each size is tried as premultiplied pixels with alpha, as opaque 32-bit pixels and as
        // packed 24-bit pixels, since the writer must accept all three layouts.
        for (const QImage& image : { picture(size.width(), size.height()), *flattenOntoWhite(picture(size.width(), size.height())),
                 picture(size.width(), size.height()).convertToFormat(QImage::Format_RGB888) }) {
            QImage expected = image.convertToFormat(QImage::Format_RGB32);
            // BMP stores density in whole pixels per metre: 144 / 0.0254 = 5669.29, rounded to
            // 5669. The writer is given 144 below and must round the same way for the headers to
            // match.
            expected.setDotsPerMeterX(5669);
            expected.setDotsPerMeterY(5669);
            QByteArray qtFile;
            QBuffer buffer(&qtFile);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(QImageWriter(&buffer, "bmp").write(expected));
            const std::optional<QByteArray> ours = BmpWriter::encode(image, 144);
            ASSERT_TRUE(ours);
            EXPECT_EQ(*ours, qtFile) << size.width() << " × " << size.height() << " format " << image.format();
        }
    }
}
