/*
 * Checks how values and pictures become content items: indented JSON for text, and base64 PNG or
 * JPEG within a longest side for images. Noise hardly compresses, which pushes a picture past the
 * size kept as PNG, and decoding an item again lets the tests judge the picture itself.
 */
#include "mcp/MCPContent.h"

#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// The fixed seed yields the same pixels on every call, which the lossless comparison below relies
// on. Full alpha keeps any colour valid in a premultiplied format.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

QImage decoded(const Json& item)
{
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(item["data"].get<std::string>())));
}

}

TEST(MCPContent, TextIsTheValueIndentedWithSortedKeys)
{
    const Json text = textContent(Json { { "zeta", 1 }, { "alpha", Json::array({ "a/b" }) } });
    EXPECT_EQ(text, (Json { { "type", "text" }, { "text", "{\n  \"alpha\": [\n    \"a/b\"\n  ],\n  \"zeta\": 1\n}" } }));
    EXPECT_EQ(errorResult("Nope."), Json::parse(R"({"content": [{"type": "text", "text": "Nope."}], "isError": true})"));
}

TEST(MCPContent, PicturesAreScaledToTheLongestSide)
{
    // 4000x1000 at 800 is scaled by 0.2 to 800x200, while 640x400 isn't enlarged. For 1001x3 the
    // height comes to 2.997 and must round to 3, not drop to 2.
    struct Case { QSize size; int maxSide; QSize sent; };
    for (const auto& [size, maxSide, sent] : std::initializer_list<Case> {
             { { 4000, 1000 }, 800, { 800, 200 } },
             { { 1000, 4000 }, 800, { 200, 800 } },
             { { 640, 400 }, 800, { 640, 400 } },
             { { 800, 500 }, 800, { 800, 500 } },
             { { 1001, 3 }, 1000, { 1000, 3 } },
         }) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(30, 120, 200));
        const std::optional<Json> item = imageContent(image, maxSide);
        ASSERT_TRUE(item);
        EXPECT_EQ((*item)["type"], "image");
        EXPECT_EQ((*item)["mimeType"], "image/png");
        EXPECT_EQ(decoded(*item).size(), sent) << size.width() << "x" << size.height();
    }
}

TEST(MCPContent, APictureTooLargeAsPNGComesAsJPEGWithoutLineBreaks)
{
    const std::optional<Json> item = imageContent(noise(1568, 980), 1568);
    ASSERT_TRUE(item);
    EXPECT_EQ((*item)["mimeType"], "image/jpeg");
    const std::string data = (*item)["data"];
    EXPECT_EQ(data.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(decoded(*item).size(), QSize(1568, 980));
    // A small noisy picture still fits as PNG.
    const std::optional<Json> small = imageContent(noise(200, 200), 1568);
    ASSERT_TRUE(small);
    EXPECT_EQ((*small)["mimeType"], "image/png");
    // QImage equality includes the format, so the expected picture is converted to the one without
    // alpha that decoding gives.
    EXPECT_EQ(decoded(*small), noise(200, 200).convertToFormat(QImage::Format_RGB32));
}

TEST(MCPContent, NoPictureGivesNoItem)
{
    EXPECT_FALSE(imageContent(QImage(), 800));
}
