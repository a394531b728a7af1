#include "render/BackgroundAutoBalance.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <random>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

const QColor backdrop(200, 210, 220);

struct Margins {
    int top, bottom, left, right;
};

// A window of 200 × 120 pixels with a flat backdrop of the given widths around it.
QImage windowWithMargins(Margins m, QSize window = { 200, 120 })
{
    QImage image(m.left + window.width() + m.right, m.top + window.height() + m.bottom, QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop);
    QPainter painter(&image);
    painter.fillRect(m.left, m.top, window.width(), window.height(), QColor(30, 30, 30));
    painter.fillRect(m.left + 10, m.top + 10, 50, 20, QColor(250, 80, 0));
    return image;
}

// The unit result as whole pixels of the picture.
QRect pixelsOf(const Rect& unit, const QImage& image)
{
    return QRect(int(std::lround(unit.origin.x * image.width())), int(std::lround(unit.origin.y * image.height())),
        int(std::lround(unit.size.width * image.width())), int(std::lround(unit.size.height * image.height())));
}

const Rect whole(0, 0, 1, 1);

}

TEST(AutoBalance, EvensOutMarginsAsTheTableSays)
{
    struct Case { Margins margins; Margins kept; };
    for (const auto& [m, kept] : std::initializer_list<Case> {
             { { 40, 40, 40, 100 }, { 40, 40, 40, 40 } }, // all become the smallest, 33 or more
             { { 10, 50, 50, 50 }, { 10, 32, 32, 32 } },  // never trimmed below 32
             { { 33, 80, 33, 33 }, { 33, 33, 33, 33 } },
             { { 30, 31, 32, 34 }, { 30, 31, 32, 34 } },  // a 2-pixel trim is too small to bother
             { { 3, 3, 3, 40 }, { 3, 3, 3, 32 } },        // margins of 3 count; only 40 is above 32
             { { 2, 60, 60, 60 }, { 2, 60, 60, 60 } },    // a margin of 2 or less: not a backdrop
         }) {
        const QImage image = windowWithMargins(m);
        const QRect expected(m.left - kept.left, m.top - kept.top, kept.left + 200 + kept.right, kept.top + 120 + kept.bottom);
        EXPECT_EQ(pixelsOf(autoBalancedRegion(image, whole), image), expected)
            << m.top << " " << m.bottom << " " << m.left << " " << m.right;
    }
}

TEST(AutoBalance, MeasuresEachMarginAgainstItsOwnCorner)
{
    EXPECT_EQ(measureUniformMargins(windowWithMargins({ 40, 41, 42, 43 }), 6), (UniformMargins { 40, 41, 42, 43 }));
    QImage flat(50, 30, QImage::Format_ARGB32_Premultiplied);
    flat.fill(backdrop);
    EXPECT_EQ(measureUniformMargins(flat, 6), (UniformMargins { 30, 0, 50, 0 }));

    // The top row is near enough the top-left colour to count for the top margin, but its right
    // part is too far from the top-right colour: the right margin stops there, above the window.
    QImage shaded(100, 40, QImage::Format_ARGB32_Premultiplied);
    shaded.fill(QColor(206, 210, 220));
    QPainter painter(&shaded);
    painter.fillRect(0, 0, 50, 1, QColor(200, 210, 220));
    painter.fillRect(50, 0, 49, 1, QColor(194, 210, 220));
    painter.fillRect(20, 10, 60, 20, QColor(30, 30, 30));
    painter.end();
    EXPECT_EQ(measureUniformMargins(shaded, 6), (UniformMargins { 10, 10, 20, 1 }));
}

// The margins as the definition reads: whole rows from the top and the bottom, whole columns from
// the left and the right, each pixel against its edge's corner.
UniformMargins marginsByDefinition(const QImage& image, int tolerance)
{
    const auto near = [tolerance](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance
            && std::abs(qBlue(p) - qBlue(q)) <= tolerance;
    };
    const int w = image.width(), h = image.height();
    const QRgb topLeft = image.pixel(0, 0), topRight = image.pixel(w - 1, 0), bottomLeft = image.pixel(0, h - 1);
    const auto rowIs = [&](int y, QRgb c) { for (int x = 0; x < w; ++x) if (!near(image.pixel(x, y), c)) return false; return true; };
    const auto columnIs = [&](int x, QRgb c) { for (int y = 0; y < h; ++y) if (!near(image.pixel(x, y), c)) return false; return true; };
    UniformMargins m;
    while (m.top < h && rowIs(m.top, topLeft)) ++m.top;
    while (m.top + m.bottom < h && rowIs(h - 1 - m.bottom, bottomLeft)) ++m.bottom;
    while (m.left < w && columnIs(m.left, topLeft)) ++m.left;
    while (m.left + m.right < w && columnIs(w - 1 - m.right, topRight)) ++m.right;
    return m;
}

// Margins are found from rows alone, a block of pixels at a time, the top rows by several workers:
// pictures narrower and wider than a block, short and tall, with patches that stop a margin at any
// pixel, a pixel just within or just beyond the tolerance, and corners of different colours must
// give what the definition gives.
TEST(AutoBalance, MeasuredMarginsFollowTheDefinition)
{
    std::mt19937 random(61);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    for (int round = 0; round < 400; ++round) {
        const int w = pick(1, 300), h = pick(1, round % 4 == 0 ? 400 : 90); // tall ones split among workers
        QImage image(w, h, round % 3 == 0 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        image.fill(backdrop);
        QPainter painter(&image);
        for (int patch = pick(0, 3); patch > 0; --patch) {
            const int offset = pick(-8, 8);
            painter.fillRect(pick(0, w - 1), pick(0, h - 1), pick(1, w), pick(1, h),
                QColor(std::clamp(200 + offset, 0, 255), 210, 220));
        }
        painter.end();
        const int tolerance = pick(0, 8);
        EXPECT_EQ(measureUniformMargins(image, tolerance), marginsByDefinition(image, tolerance))
            << "round " << round << ": " << w << "x" << h << ", tolerance " << tolerance;
    }
}

TEST(AutoBalance, LeavesTheRegionWhenNothingApplies)
{
    QImage flat(300, 200, QImage::Format_ARGB32_Premultiplied);
    flat.fill(backdrop);
    EXPECT_EQ(autoBalancedRegion(flat, whole), whole); // bottom and right margins are 0

    const QImage narrow = windowWithMargins({ 40, 40, 40, 100 });
    const Rect sixteenWide(0, 0, 16.0 / narrow.width(), 1);
    EXPECT_EQ(autoBalancedRegion(narrow, sixteenWide), sixteenWide);
    EXPECT_EQ(autoBalancedRegion(narrow, Rect(2, 2, 1, 1)), Rect(2, 2, 1, 1)); // outside the picture

    // Trimming would leave less than 0.3 of the height.
    const QImage tall = windowWithMargins({ 40, 400, 40, 40 }, { 200, 30 });
    EXPECT_EQ(autoBalancedRegion(tall, whole), whole);
}

TEST(AutoBalance, CornersMustMatchWithinSixPerChannel)
{
    for (const auto& [offset, trimmed] : { std::pair { 6, true }, std::pair { 7, false } }) {
        QImage image = windowWithMargins({ 40, 40, 40, 100 });
        image.setPixel(image.width() - 1, image.height() - 1, qRgb(200 + offset, 210, 220));
        EXPECT_EQ(autoBalancedRegion(image, whole) != whole, trimmed) << offset;
    }
}

TEST(AutoBalance, WorksWithinARegionOfALargerPicture)
{
    const QImage window = windowWithMargins({ 40, 40, 40, 100 });
    QImage image(window.width() + 300, window.height() + 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 128, 0));
    QPainter(&image).drawImage(120, 70, window);
    const Rect region(120.0 / image.width(), 70.0 / image.height(), double(window.width()) / image.width(),
        double(window.height()) / image.height());
    EXPECT_EQ(pixelsOf(autoBalancedRegion(image, region), image), QRect(120, 70, 40 + 200 + 40, 40 + 120 + 40));
}

TEST(AutoBalance, ComparesPremultipliedColoursWhateverThePicturesFormat)
{
    const QImage premultiplied = windowWithMargins({ 40, 40, 40, 100 });
    const QRect expected(0, 0, 40 + 200 + 40, 40 + 120 + 40);
    for (const QImage::Format format : { QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_RGBA8888 }) {
        const QImage image = premultiplied.convertToFormat(format);
        EXPECT_EQ(pixelsOf(autoBalancedRegion(image, whole), image), expected) << int(format);
    }
    // Translucent backdrop pixels compare by their premultiplied colour.
    QImage translucent = premultiplied.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        translucent.setPixel(0, y, qRgba(213, 223, 234, 240)); // premultiplied: 200, 210, 220
    EXPECT_EQ(pixelsOf(autoBalancedRegion(translucent, whole), translucent), expected);
}
