/*
 * Checks how picture files and PDFs become captures, what is refused, and how pixels relate to
 * points. The helpers at the top write real pictures through Qt, or build raw bytes by hand, into
 * one scratch folder, and the tests open the resulting paths with Capture::fromImageFile. Refusals
 * show as an empty optional. Two GIF tests also compare the process's peak memory before and after
 * opening, so the order of those readings matters. The last tests cover pixel density, the names
 * of the capture kinds, and inspectImageFile, which works on bytes in memory.
 */
#include "model/Capture.h"
#include "model/CaptureImageFile.h"

#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>
#include <gtest/gtest.h>
#include <initializer_list>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace pixoranda;

namespace {

// The folder is shared by the tests of this file, so a name used twice means the same file.
QString scratchPath(const QString& name)
{
    const QString folder = test::temporaryHome() + "/capture-files";
    QDir().mkpath(folder);
    return folder + '/' + name;
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // The colours are opaque, so they are already valid premultiplied values. At width 300 the red
    // runs from 0 to 299 × 255 / 300 = 254.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
    return image;
}

// A picture file written by Qt with the given resolution (Qt stores it as dots per metre).
QString writePicture(const QString& name, double dpi, const char* format, int width = 300, int height = 200)
{
    QImage image = picture(width, height);
    // Whole dots per metre cannot hold each resolution exactly: 144 dpi becomes 5669.3, is stored
    // as 5669, and reads back as 143.993.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    const QString path = scratchPath(name);
    EXPECT_TRUE(QImageWriter(path, format).write(image)) << name.toStdString();
    return path;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QString writeBytes(const QString& name, const QByteArray& bytes)
{
    const QString path = scratchPath(name);
    QFile file(path);
    // Truncating matters when the name was used before: leftover bytes of a longer file would
    // change what is tested.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// The CRC that PNG chunks carry, worked out bit by bit: it starts with all ones, shifts right with
// the reflected polynomial, and is inverted at the end.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // Without the cast a signed char of 0x80 or more would be sign-extended and disturb the
        // upper 24 bits too.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// A chunk is the data length, the four-letter type, the data and the CRC, with both numbers
// big-endian. The length counts the data alone, while the CRC covers type and data.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, 0);
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    QByteArray crc(4, 0);
    qToBigEndian(crc32(body), crc.data());
    return chunk + crc;
}

// A valid PNG header that claims a picture of the given size, with a scrap of pixel data.
QByteArray claimedPng(quint32 width, quint32 height)
{
    // The 13 bytes are width, height, and five single bytes. The last three stay zero: standard
    // compression, standard filtering, no interlacing.
    QByteArray header(13, 0);
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8;  // bits per channel
    header[9] = 6;  // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray(16, 0))
        + pngChunk("IEND", {});
}

}

TEST(CaptureFromImageFile, TakesThePointSizeFromTheFileResolution)
{
    struct Case { double dpi; const char* format; double scale; };
    // The scale is the resolution over 72, rounded to a whole number and at least 1. So 100 dpi
    // (1.39) gives 1, 108 dpi (1.5) gives 2, and 36 dpi gives 1. At scale 2 the 300 × 200 pixels
    // become 150 × 100 points.
    for (const auto& [dpi, format, scale] : std::initializer_list<Case> {
             { 72, "png", 1 }, { 144, "png", 2 }, { 100, "png", 1 }, { 108, "png", 2 }, { 36, "png", 1 }, { 216, "png", 3 },
             { 144, "jpeg", 2 }, { 72, "jpeg", 1 }, { 144, "tiff", 2 }, { 144, "bmp", 2 }, { 100, "bmp", 1 } }) {
        const QString path = writePicture(QStringLiteral("dpi-%1.%2").arg(dpi).arg(format), dpi, format);
        const std::optional<Capture> capture = Capture::fromImageFile(path);
        ASSERT_TRUE(capture) << dpi << " " << format;
        EXPECT_EQ(capture->image.size(), QSize(300, 200));
        EXPECT_EQ(capture->rect, Rect(0, 0, 300 / scale, 200 / scale)) << dpi << " " << format;
        EXPECT_DOUBLE_EQ(capture->pixelDensity(), scale);
        EXPECT_EQ(capture->pointSize(), (Size { 300 / scale, 200 / scale }));
    }
}

TEST(CaptureFromImageFile, APictureWithoutAResolutionIsOnePixelPerPoint)
{
    // The fixture stores no resolution; Qt would hand it the screen's.
    const std::optional<Capture> capture = Capture::fromImageFile(test::fixturePath("shot-2560x1600.png"));
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->rect, Rect(0, 0, 2560, 1600));
    EXPECT_EQ(capture->kind, Capture::Kind::area);
    EXPECT_EQ(capture->windowTitle, "shot-2560x1600");
    EXPECT_EQ(capture->elementsNote, "Opened picture: no hover highlights (it has no interface info). Drag to draw instead.");
    EXPECT_EQ(capture->windowRelation, WindowRelation::none());
    EXPECT_EQ(capture->image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(capture->elements.empty());
    EXPECT_TRUE(capture->sensitive.empty());
    EXPECT_FALSE(capture->appName || capture->windowFrame || capture->windowCornerRadius || capture->screenSize);
    // The date is the moment of opening; five seconds leave room for a slow run.
    EXPECT_LE(std::abs(capture->date.secsTo(QDateTime::currentDateTime())), 5);
}

TEST(CaptureFromImageFile, APdfOpensAsItsFirstPageAtOnePixelPerPoint)
{
    const QString path = test::temporaryHome() + QStringLiteral("/Invoice.PDF");
    {
        // The block ends the painter first and then the writer, which completes the file before it
        // is opened below.
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QSizeF(300, 200), QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        // At 72 dpi one painter unit is one point, so with no margins the 300 × 200 rectangle
        // covers the page. The second page is blue, so a red centre shows that the first one was
        // taken.
        pdf.setResolution(72);
        QPainter painter(&pdf);
        painter.fillRect(QRect(0, 0, 300, 200), QColor(200, 0, 0));
        pdf.newPage();
        painter.fillRect(QRect(0, 0, 300, 200), QColor(0, 0, 200));
    }
    const std::optional<Capture> capture = Capture::fromImageFile(path);
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->rect, Rect(0, 0, 300, 200));
    EXPECT_EQ(capture->windowTitle, "Invoice");
    EXPECT_EQ(capture->image.pixelColor(150, 100), QColor(200, 0, 0));
}

TEST(CaptureFromImageFile, KeepsEveryDotButTheLastInTheTitle)
{
    const QString path = writePicture("release.notes.v2.png", 72, "png");
    EXPECT_EQ(Capture::fromImageFile(path)->windowTitle, "release.notes.v2");
    // The only dot stands first, and cutting the name there would leave an empty title, so the
    // whole name is kept.
    const QString hidden = writePicture(".hidden", 72, "png");
    EXPECT_EQ(Capture::fromImageFile(hidden)->windowTitle, ".hidden");
}

TEST(CaptureFromImageFile, GivesNothingForFilesThatAreNotWholePictures)
{
    const QString png = writePicture("whole.png", 144, "png", 600, 400);
    const QString jpeg = writePicture("whole.jpg", 144, "jpeg", 600, 400);
    const QString bmp = writePicture("whole.bmp", 144, "bmp", 600, 400);
    // The whole files must open first. Otherwise the cut ones below could fail just because a
    // format is unsupported.
    ASSERT_TRUE(Capture::fromImageFile(png) && Capture::fromImageFile(jpeg) && Capture::fromImageFile(bmp));

    const QStringList broken {
        writeBytes("notes.png", "just some text, not a picture at all\n"),
        writeBytes("empty.png", {}),
        writeBytes("cut.png", fileBytes(png).left(fileBytes(png).size() / 2)),
        writeBytes("cut.jpg", fileBytes(jpeg).left(fileBytes(jpeg).size() / 2)),
        writeBytes("cut.bmp", fileBytes(bmp).left(fileBytes(bmp).size() / 2)),
        writeBytes("header-only.jpg", fileBytes(jpeg).left(20)),
        scratchPath("missing.png"),
        test::temporaryHome(),
    };
    for (const QString& path : broken)
        EXPECT_FALSE(Capture::fromImageFile(path)) << path.toStdString();
}

TEST(CaptureFromImageFile, RefusesPicturesTooLargeToDecode)
{
    // 20000 × 20000 RGBA is 1.6 GB decoded, 40000² 6.4 GB: refused before decoding, without a crash.
    for (const quint32 side : { 20000u, 40000u, 0x7fffffffu })
        EXPECT_FALSE(Capture::fromImageFile(writeBytes(QStringLiteral("claims-%1.png").arg(side), claimedPng(side, side)))) << side;
}

TEST(CaptureFromImageFile, AGifScreenTooLargeToDecodeIsRefused)
{
    // A whole one-pixel frame on a 2566 × 64516 screen: the reader fills the screen (660 MB), and
    // converting it copies all of that, 1.3 GB in all for a file of 47 bytes. Also with the GIF
    // signature spoilt, as a reader that went by the name still took it for a GIF.
    const QByteArray gif = QByteArray::fromHex("474946383961060a04fc800000000000ffffff"
                                                "2c000000000100010000"
                                                "0202440100"
                                                "3b");
    QByteArray spoilt = gif;
    spoilt[0] = 'O';
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the highest memory use so far, in kilobytes on Linux, and does not fall when
    // memory is freed. The difference therefore shows even a buffer that was released before the
    // call returned.
    const long before = usage.ru_maxrss;
    EXPECT_FALSE(Capture::fromImageFile(writeBytes("huge-screen.gif", gif)));
    EXPECT_FALSE(Capture::fromImageFile(writeBytes("spoilt.gif", spoilt)));
    getrusage(RUSAGE_SELF, &usage);
    // The limit is 100 MB for both files together, far below the 660 MB that filling the screen
    // once would take.
    EXPECT_LT(usage.ru_maxrss - before, 100 * 1024);
    // A picture under another format's name still opens.
    EXPECT_TRUE(Capture::fromImageFile(writeBytes("really-a-png.gif", fileBytes(writePicture("named.png", 72, "png", 30, 20)))));
}

TEST(CaptureFromImageFile, AGifScreenWithinTheLimitIsHeldOnce)
{
    // 44 bytes for a 8198 × 11007 screen (361 MB): its conversion was a copy, 722 MB at the peak.
    const QByteArray gif = QByteArray::fromHex("4749463839610620ff2af15532362d31322d32345431000000"
                                                "2c004f14390040600000000000"
                                                "2c0f0b003b");
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    const std::optional<Capture> opened = Capture::fromImageFile(writeBytes("large-screen.gif", gif));
    getrusage(RUSAGE_SELF, &usage);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->image.size(), QSize(8198, 11007));
    const long pictureKilobytes = long(opened->image.sizeInBytes() / 1024);
    // The picture itself takes about 352,500 kilobytes and 64 MB are allowed on top, so a second
    // full copy would go well over the limit.
    EXPECT_LT(usage.ru_maxrss - before, pictureKilobytes + 64 * 1024);
}

TEST(CaptureFromImageFile, DoesNotWaitOnAFifo)
{
    const QString path = scratchPath("pipe.png");
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the test. mkfifo fails on an existing path, so the name must be new in the
    // folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_FALSE(Capture::fromImageFile(path));
}

TEST(CapturePixelDensity, IsTheWidthRatio)
{
    Capture capture;
    capture.image = QImage(200, 100, QImage::Format_ARGB32_Premultiplied);
    capture.rect = { 40, 40, 100, 80 };
    EXPECT_DOUBLE_EQ(capture.pixelDensity(), 2);
    // The point size is the pixels divided by the density, 200 / 2 by 100 / 2. It does not take
    // the rectangle's height of 80.
    EXPECT_EQ(capture.pointSize(), (Size { 100, 50 }));
    // A rectangle without width cannot be divided by, so the density falls back to 1 and the point
    // size equals the pixel size.
    capture.rect = { 40, 40, 0, 80 };
    EXPECT_DOUBLE_EQ(capture.pixelDensity(), 1);
    EXPECT_EQ(capture.pointSize(), (Size { 200, 100 }));
}

TEST(CaptureKind, UsesItsCaseNames)
{
    EXPECT_EQ(Json(Capture::Kind::display), "display");
    EXPECT_EQ(Json("window").get<Capture::Kind>(), Capture::Kind::window);
    // Names match with their exact case. An unknown name throws when read from JSON, but gives an
    // empty optional from captureKindFromRawValue.
    EXPECT_THROW(Json("Window").get<Capture::Kind>(), JsonError);
    EXPECT_EQ(captureKindFromRawValue("area"), Capture::Kind::area);
    EXPECT_EQ(captureKindFromRawValue("screen"), std::nullopt);
}

TEST(InspectImageFile, ReadsResolutionsAndNeverReadsPastTheEnd)
{
    const QByteArray png = fileBytes(writePicture("inspect.png", 144, "png"));
    const QByteArray jpeg = fileBytes(writePicture("inspect.jpg", 144, "jpeg"));
    auto facts = [](const QByteArray& bytes) {
        // This passes a view of the bytes, not a copy, so the array has to live until the call
        // returns. A temporary argument does.
        return inspectImageFile({ reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()) });
    };
    ASSERT_TRUE(facts(png).horizontalDpi);
    // The tolerance covers the rounding to whole dots per metre: 5669 × 0.0254 = 143.9926.
    EXPECT_NEAR(*facts(png).horizontalDpi, 144, 0.01);
    EXPECT_NEAR(*facts(jpeg).horizontalDpi, 144, 0.01);
    EXPECT_FALSE(facts(jpeg).cutShort);
    // Every prefix of a file is inspected without reading outside it.
    for (const QByteArray& whole : { png, jpeg })
        for (qsizetype length = 0; length < std::min<qsizetype>(whole.size(), 400); ++length)
            (void)facts(whole.left(length));
    EXPECT_FALSE(facts("GIF89a").horizontalDpi);
}
