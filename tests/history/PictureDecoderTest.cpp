#include "export/HeicEncoder.h"
#include "history/PictureDecoder.h"
#include "model/Capture.h"
#include "platform/PngWriter.h"
#include "support/LibraryFixture.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace pixoranda;
using namespace pixoranda::test;

namespace {

void putBigEndian(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// A small PNG whose header claims another size (the chunk's checksum made to match).
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = pngBytes(1, { 16, 16 });
    putBigEndian(bytes, 16, width);
    putBigEndian(bytes, 20, height);
    putBigEndian(bytes, 29, quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + 12), 17)));
    return bytes;
}

// A small HEIC whose size properties claim another size.
QByteArray heicClaiming(quint32 width, quint32 height)
{
    QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(30, 120, 200));
    QByteArray bytes = *HeicEncoder::encode(picture, 0.9);
    // Every size property: the picture's and its alpha plane's.
    for (qsizetype at = bytes.indexOf("ispe"); at >= 0; at = bytes.indexOf("ispe", at + 4)) {
        putBigEndian(bytes, at + 8, width);
        putBigEndian(bytes, at + 12, height);
    }
    return bytes;
}

}

TEST(PictureDecoder, PicturesBeyondTheLimitOfOpenedPicturesAreRefusedAlike)
{
    // What the history decodes from the screenshot folder is outside data too: a header claiming a
    // picture of several gigabytes is refused before anything is allocated, as it is when opened.
    ASSERT_TRUE(HeicEncoder::available());
    struct Case { const char* what; QByteArray data; bool refused; };
    for (const auto& [what, data, refused] : std::initializer_list<Case> {
             { "HEIC claiming 16000 × 16000", heicClaiming(16000, 16000), true },
             { "PNG claiming 40000 × 40000", pngClaiming(40000, 40000), true },
             { "HEIC as it is", heicClaiming(64, 48), false } }) {
        const QString path = temporaryHome() + QStringLiteral("/claiming.") + (QByteArray(what).startsWith("HEIC") ? "heic" : "png");
        writeFile(path, data);
        EXPECT_EQ(!PictureDecoder::decode(data), refused) << what;
        EXPECT_EQ(!PictureDecoder::decode(data, 160), refused) << what << ", as a thumbnail";
        EXPECT_EQ(!Capture::fromImageFile(path), refused) << what << ", opened";
    }
}

TEST(PictureDecoder, ThumbnailsOfTurnedPicturesAreUprightAndKeepTheirShape)
{
    // A photo stored on its side with an orientation tag: decoded at the smaller size, then turned.
    QImage stored(1600, 800, QImage::Format_RGB32);
    stored.fill(QColor(30, 120, 200));
    QPainter(&stored).fillRect(0, 0, 400, 200, QColor(240, 200, 20)); // the stored top left corner
    struct Case { QImageIOHandler::Transformation turn; QSize whole; QPoint corner; };
    for (const auto& [turn, whole, corner] : std::initializer_list<Case> {
             { QImageIOHandler::TransformationNone, { 1600, 800 }, { 5, 5 } },
             { QImageIOHandler::TransformationRotate90, { 800, 1600 }, { 74, 5 } } }) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setTransformation(turn);
        ASSERT_TRUE(writer.write(stored));
        const std::optional<PictureDecoder::Decoded> full = PictureDecoder::decode(jpeg);
        const std::optional<PictureDecoder::Decoded> small = PictureDecoder::decode(jpeg, 160);
        ASSERT_TRUE(full && small) << int(turn);
        EXPECT_EQ(full->image.size(), whole) << int(turn);
        EXPECT_EQ(small->image.size(), whole.scaled(160, 160, Qt::KeepAspectRatio)) << int(turn);
        EXPECT_GT(qRed(small->image.pixel(corner)), 200) << "the yellow corner, turned with the picture " << int(turn);
    }
}

// A capture recorded in the history is a PNG: probing it must not load Qt's image format plugins
// and their codec libraries, which stay resident in the tray application after; its size is the
// header's as before.
TEST(PictureDecoder, AProbedPngLoadsNoImageFormatPlugin)
{
    const auto pluginsLoaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
    };
    // Written by the system's own encoder, as the history writes captures (Qt's writer loads the
    // plugins itself).
    QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(30, 120, 200));
    const QByteArray png = PngWriter::encode(picture, 144).value();
    ASSERT_FALSE(pluginsLoaded()) << "loaded by the encoder";
    EXPECT_EQ(PictureDecoder::probe(png), QSize(40, 30));
    EXPECT_FALSE(pluginsLoaded());
    EXPECT_EQ(PictureDecoder::probe(pngClaiming(40000, 30000)), QSize(40000, 30000));
    EXPECT_EQ(PictureDecoder::probe(QByteArray("not a picture")), std::nullopt);
}
