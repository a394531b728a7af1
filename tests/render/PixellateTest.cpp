/*
 * Checks block averaging against pictures whose means can be worked out by hand or by a plain
 * loop. Small fixtures pin down the grid, its cut edge blocks, the rounding and the answers for
 * empty input. Regions are then compared with the same cut of a whole pixellated picture, so both
 * ways in must agree on one grid that starts at the picture's corner. The last test calls
 * repeatedly on one image, changes two pixels in place and calls again, so its order of calls
 * matters.
 */
#include "render/Pixellate.h"

#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::AnnotationRenderer;

namespace {

// Pixels with an odd x + y are white, so (0, 0) is black and a block with an even number of pixels
// in either direction is exactly half white.
QImage checkerboard(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

}

TEST(Pixellate, BlocksAreTheMeanOfTheirPixelsOnAGridFromTheTopLeft)
{
    QImage image(25, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(0, 0, 0));
    // Half of the first block's 100 pixels get (200, 100, 0) and the rest stay black, so its mean
    // is (100, 50, 0).
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if (x < 5)
                image.setPixel(x, y, qRgb(200, 100, 0));
    const std::optional<QImage> blocks = pixellate(image, 10);
    ASSERT_TRUE(blocks);
    EXPECT_EQ(blocks->size(), image.size());
    EXPECT_EQ(blocks->pixel(0, 0), qRgb(100, 50, 0));
    EXPECT_EQ(blocks->pixel(9, 9), qRgb(100, 50, 0));
    EXPECT_EQ(blocks->pixel(10, 0), qRgb(0, 0, 0));
    // A block cut by the far edges averages only what it holds: white stays white, not darkened.
    QImage white(25, 12, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    // The corner block holds 5 × 2 pixels. Dividing its sum by 100 instead of 10 would give about
    // 26, not 255.
    EXPECT_EQ(pixellate(white, 10)->pixel(24, 11), qRgb(255, 255, 255));
}

TEST(Pixellate, ARegionIsTheSameGridAsTheWholePicture)
{
    // At 10 pixels a block, the last column is 7 wide and the last row 1 high. Their corner block
    // has 3 white pixels of 7 and averages to 109, while the others are half white.
    const QImage image = checkerboard(97, 61);
    const QImage whole = *pixellate(image, 10);
    for (const QRect& region : { QRect(13, 7, 30, 21), QRect(0, 0, 5, 5), QRect(90, 55, 40, 40) }) {
        QRect covered;
        const std::optional<QImage> part = pixellateRegion(image, 10, region, &covered);
        ASSERT_TRUE(part);
        // The last region reaches past the 97 × 61 picture, so only its part inside has to be
        // covered.
        EXPECT_TRUE(covered.contains(region.intersected(image.rect())));
        EXPECT_EQ(covered.left() % 10, 0);
        EXPECT_EQ(covered.top() % 10, 0);
        EXPECT_EQ(*part, whole.copy(covered));
    }
    QRect covered;
    // A region wholly outside the picture, a block size of zero and a null picture give no image
    // at all.
    EXPECT_FALSE(pixellateRegion(image, 10, QRect(200, 200, 10, 10), &covered));
    EXPECT_FALSE(pixellate(image, 0));
    EXPECT_FALSE(pixellate(QImage(), 10));
}

TEST(Pixellate, BlockSizeFollowsTheScale)
{
    EXPECT_EQ(pixellationBlock(1), 10);
    EXPECT_EQ(pixellationBlock(0.5), 10);
    EXPECT_EQ(pixellationBlock(2), 20);
}

TEST(Pixellate, MeanColourIsOpaqueAndWeightedByCoverage)
{
    // Fifty white pixels of 100 average to 127.5, which must round up to 128.
    EXPECT_EQ(opaqueMeanColor(checkerboard(10, 10), QRect(0, 0, 10, 10)), QColor(128, 128, 128));
    QImage half(10, 10, QImage::Format_ARGB32_Premultiplied);
    half.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x)
            half.setPixel(x, y, qRgb(255, 0, 0));
    // The transparent half carries no weight: the mean stays at red 255 rather than falling to
    // 128.
    EXPECT_EQ(opaqueMeanColor(half, QRect(0, 0, 10, 10)), QColor(255, 0, 0));
    EXPECT_EQ(opaqueMeanColor(half, QRect(50, 50, 10, 10)), QColor(Qt::black));
}

// The blocks worked out for a picture are kept: regions asked for in any order, overlapping or at
// other block sizes, show the means of their own pixels, and a picture that changed is worked out
// anew.
TEST(Pixellate, KeptBlocksAreThoseOfThePictureAsItIs)
{
    QImage image(93, 71, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * x + y) % 256, (y * 11) % 256));
    // An independent mean, clipped at the far edges; adding count / 2 rounds to the nearest value.
    // The block must start inside the picture, or count stays 0 and the division fails.
    const auto mean = [&](int block, int bx, int by) {
        int sums[3] = {}, count = 0;
        for (int y = by * block; y < std::min(image.height(), (by + 1) * block); ++y)
            for (int x = bx * block; x < std::min(image.width(), (bx + 1) * block); ++x, ++count) {
                sums[0] += qRed(image.pixel(x, y));
                sums[1] += qGreen(image.pixel(x, y));
                sums[2] += qBlue(image.pixel(x, y));
            }
        return qRgb((sums[0] + count / 2) / count, (sums[1] + count / 2) / count, (sums[2] + count / 2) / count);
    };
    // Counts the pixels that differ from their block's mean, or returns -1 without an image so
    // that this cannot pass for zero errors.
    const auto wrongPixels = [&](int block, const QRect& region) {
        QRect covered;
        const std::optional<QImage> part = pixellateRegion(image, block, region, &covered);
        if (!part)
            return -1;
        int wrong = 0;
        for (int y = covered.top(); y <= covered.bottom(); ++y)
            for (int x = covered.left(); x <= covered.right(); ++x)
                wrong += part->pixel(x - covered.left(), y - covered.top()) != mean(block, x / block, y / block);
        return wrong;
    };
    for (const int block : { 10, 7 })
        for (const QRect& region : { QRect(5, 5, 30, 30), QRect(20, 15, 40, 20), QRect(0, 0, 93, 71), QRect(60, 50, 5, 5) })
            EXPECT_EQ(wrongPixels(block, region), 0) << block << " " << region.x();
    // The first pixel lies in block (2, 2), inside both regions checked next; the second lies in
    // block (8, 6), which only the whole picture reaches. The mean reads the changed image too, so
    // blocks kept from before would be counted as wrong.
    image.setPixel(25, 25, qRgb(255, 0, 255));
    image.setPixel(88, 66, qRgb(0, 255, 0));
    EXPECT_EQ(wrongPixels(10, QRect(5, 5, 30, 30)), 0);
    EXPECT_EQ(wrongPixels(10, QRect(0, 0, 93, 71)), 0);
}
