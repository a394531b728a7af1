#include "export/EncoderInput.h"
#include "export/WebpPicture.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace pixoranda;

namespace {

// Gradients, flat panels and text-like lines, so that neighbouring rows and 2 × 2 blocks differ.
QImage opaquePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(30, 120, 250));
    gradient.setColorAt(1, QColor(250, 180, 40));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(width / 8, height / 8, width / 3, height / 3), QColor(230, 20, 20));
    for (int y = height / 2; y < height; y += 5)
        painter.fillRect(QRect(width / 4, y, width / 2, 1), QColor(20, 20, 20));
    return image;
}

// Transparent corners and a half-transparent strip along the bottom.
QImage transparentPicture(int width, int height)
{
    QImage image = opaquePicture(width, height);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, 7, 7), Qt::transparent);
    painter.fillRect(QRect(width - 7, height - 7, 7, 7), Qt::transparent);
    painter.fillRect(QRect(0, height - 12, width, 5), QColor(0, 0, 160, 100));
    return image;
}

// One transparent pixel near the bottom: the rows above it hold no transparency at all.
QImage oneTransparentPixel(int width, int height)
{
    QImage image = opaquePicture(width, height);
    image.setPixel(width / 2, height - 2, qRgba(0, 0, 0, 0));
    return image;
}

// What libwebp's own import makes of the whole picture in one pass: opaque 32-bit pixels read in
// place, anything else as straight RGB(A) bytes.
bool importWhole(const QImage& image, WebPPicture& picture)
{
    picture.width = image.width();
    picture.height = image.height();
    const bool word = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        || image.format() == QImage::Format_ARGB32_Premultiplied;
    if (word && !hasTransparentPixel(image))
        return WebPPictureImportBGRX(&picture, image.constBits(), int(image.bytesPerLine()));
    const EncoderInput input = encoderInput(image);
    const int stride = int(input.pixels.bytesPerLine());
    return input.alpha ? WebPPictureImportRGBA(&picture, input.pixels.constBits(), stride)
                       : WebPPictureImportRGB(&picture, input.pixels.constBits(), stride);
}

bool samePlane(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int width, int rows)
{
    for (int row = 0; row < rows; ++row)
        if (std::memcmp(a + qsizetype(aStride) * row, b + qsizetype(bStride) * row, size_t(width)) != 0)
            return false;
    return true;
}

}

// The planes made in bands on all cores are the planes of libwebp's one-pass import, byte for byte,
// for every layout the encoder feeds it: odd sides (the last row and column of 2 × 2 blocks), many
// bands, bands with and without transparent pixels, and pictures in other formats.
TEST(WebpPicture, BandsMakeThePlanesOfTheWholePictureImport)
{
    struct Case {
        const char* name;
        QImage image;
        bool alpha;
    };
    const Case cases[] = {
        { "transparent, odd sides", transparentPicture(301, 201), true },
        { "transparent, straight", transparentPicture(300, 200).convertToFormat(QImage::Format_ARGB32), true },
        { "one transparent pixel", oneTransparentPixel(256, 333), true },
        { "opaque premultiplied", opaquePicture(301, 201), false },
        { "opaque RGB32", opaquePicture(300, 97).convertToFormat(QImage::Format_RGB32), false },
        { "opaque RGB888", opaquePicture(301, 201).convertToFormat(QImage::Format_RGB888), false },
        { "palette", transparentPicture(120, 90).convertToFormat(QImage::Format_Indexed8), true },
        { "one pixel", opaquePicture(1, 1), false },
        { "one transparent row", transparentPicture(9, 1), true },
    };
    for (const Case& c : cases) {
        WebPPicture expected;
        WebPPicture banded;
        ASSERT_TRUE(WebPPictureInit(&expected) && WebPPictureInit(&banded));
        ASSERT_TRUE(importWhole(c.image, expected)) << c.name;
        ASSERT_TRUE(WebpPicture::import(c.image, banded)) << c.name;

        const int width = c.image.width();
        const int height = c.image.height();
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        EXPECT_EQ(banded.width, width) << c.name;
        EXPECT_EQ(banded.height, height) << c.name;
        EXPECT_EQ(banded.use_argb, 0) << c.name;
        EXPECT_EQ(banded.colorspace, expected.colorspace) << c.name;
        EXPECT_EQ(banded.a != nullptr, c.alpha) << c.name;
        EXPECT_EQ(expected.a != nullptr, c.alpha) << c.name;
        EXPECT_TRUE(samePlane(banded.y, banded.y_stride, expected.y, expected.y_stride, width, height)) << c.name;
        EXPECT_TRUE(samePlane(banded.u, banded.uv_stride, expected.u, expected.uv_stride, chromaWidth, chromaHeight)) << c.name;
        EXPECT_TRUE(samePlane(banded.v, banded.uv_stride, expected.v, expected.uv_stride, chromaWidth, chromaHeight)) << c.name;
        if (banded.a && expected.a) {
            EXPECT_TRUE(samePlane(banded.a, banded.a_stride, expected.a, expected.a_stride, width, height)) << c.name;
        }
        WebPPictureFree(&expected);
        WebPPictureFree(&banded);
    }
}

TEST(WebpPicture, NothingForAnEmptyPicture)
{
    WebPPicture picture;
    ASSERT_TRUE(WebPPictureInit(&picture));
    EXPECT_FALSE(WebpPicture::import(QImage(), picture));
    WebPPictureFree(&picture);
}
