#include "model/DeviceFrame.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <random>

using namespace pixoranda;

namespace {

RGB bytes(int r, int g, int b) { return { r / 255.0, g / 255.0, b / 255.0 }; }

}

TEST(StatusBarSampling, StrayPixelsDoNotWin)
{
    // A phone-sized capture: a flat top band sprinkled with pure red and green specks, a flat
    // bottom band with a few white ones, noise in between.
    QImage shot(1290, 2796, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(30, 30, 30));
    QPainter painter(&shot);
    painter.fillRect(0, 0, 1290, 200, QColor(250, 240, 200));
    painter.fillRect(0, 2500, 1290, 296, QColor(20, 60, 120));
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i) {
        const int x = int(random() % 1290);
        painter.fillRect(x, int(random() % 200), 3, 3, i % 2 ? Qt::red : Qt::green);
        painter.fillRect(x, 2500 + int(random() % 296), 3, 3, Qt::white);
    }
    painter.end();

    const DeviceFrame::StatusBarFill fill = DeviceFrame::StatusBarFill::sampled(shot);
    EXPECT_EQ(fill.top, bytes(250, 240, 200));
    EXPECT_EQ(fill.bottom, bytes(20, 60, 120));
}

TEST(StatusBarSampling, CropAndEmptyRegions)
{
    QImage shot(400, 800, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::black);
    QPainter(&shot).fillRect(0, 400, 400, 400, QColor(0, 128, 255));
    const auto lower = DeviceFrame::StatusBarFill::sampled(shot, Rect(0, 0.5, 1, 0.5));
    EXPECT_EQ(lower.top, bytes(0, 128, 255));
    EXPECT_EQ(lower.bottom, bytes(0, 128, 255));
    const auto whole = DeviceFrame::StatusBarFill::sampled(shot);
    EXPECT_EQ(whole.top, bytes(0, 0, 0));

    const DeviceFrame::StatusBarFill white { RGB::white(), RGB::white() };
    EXPECT_EQ(DeviceFrame::StatusBarFill::sampled(shot, Rect(2, 2, 1, 1)), white);
    EXPECT_EQ(DeviceFrame::StatusBarFill::sampled(shot, Rect(0, 0, 0, 0.5)), white);
    EXPECT_EQ(DeviceFrame::StatusBarFill::sampled(QImage()), white);

    // Transparent pixels are sampled over white.
    QImage clear(100, 100, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    EXPECT_EQ(DeviceFrame::StatusBarFill::sampled(clear), white);
}

TEST(DominantColor, MostPopulatedBucketAveraged)
{
    // Two shades that share a bucket (equal top five bits) count together: 12 of them outvote
    // 8 pixels of one exact blue, and the result is their mean.
    std::vector<QRgb> pixels;
    for (int i = 0; i < 6; ++i)
        pixels.push_back(qRgb(200, 100, 8));
    for (int i = 0; i < 6; ++i)
        pixels.push_back(qRgb(202, 102, 10));
    for (int i = 0; i < 8; ++i)
        pixels.push_back(qRgb(0, 0, 255));
    // Rows of width 4: 5 rows.
    const RGB all = dominantColor(0, 5, 4, pixels);
    EXPECT_NEAR(all.r, 201 / 255.0, 1e-12);
    EXPECT_NEAR(all.g, 101 / 255.0, 1e-12);
    EXPECT_NEAR(all.b, 9 / 255.0, 1e-12);
    // Rows 3 and 4 hold only the blue pixels.
    EXPECT_EQ(dominantColor(3, 5, 4, pixels), (RGB { 0, 0, 1 }));
    EXPECT_EQ(dominantColor(2, 2, 4, pixels), RGB::white());
    EXPECT_EQ(dominantColor(0, 9, 4, pixels), all); // rows past the buffer are not read
}
