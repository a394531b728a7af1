/*
 * Checks the menu bar icon at three levels: the outline as a path, the outline drawn by a painter,
 * and the finished icon in the theme's colour. Sample points are given in a 256-unit design square
 * and scaled to the size under test, so one set of points serves several widths. The last test
 * changes the application's palette, which is shared state, and puts it back at the end.
 */
#include "platform/MenuBarIcon.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(MenuBarIcon, TheSquareAndThePointerAreHolesInTheBigSquare)
{
    struct Case {
        QPointF point; // in the 256-unit design square
        bool filled;
    };
    for (double width : { 256.0, 18.0, 44.0 }) {
        const QPainterPath path = menuBarIconPath(width);
        EXPECT_EQ(path.fillRule(), Qt::OddEvenFill);
        const double s = width / 256;
        for (const auto& [point, filled] : std::initializer_list<Case> {
                 { { 128, 40 }, true },   // body of the big square
                 { { 40, 200 }, true },
                 { { 87, 85 }, false },   // the small square
                 { { 170, 165 }, false }, // the pointer's body
                 { { 130, 125 }, false }, // near the pointer's tip
                 { { 27, 27 }, false },   // cut off by the big square's rounded corner
                 { { 10, 128 }, false },  // outside
                 { { 240, 240 }, false },
             })
            EXPECT_EQ(path.contains(point * s), filled) << width << " " << point.x() << "," << point.y();
        // The big square spans 208 of the 256 units, so at width 18 the bounds must measure 208 *
        // 18 / 256 = 14.625.
        EXPECT_NEAR(path.boundingRect().width(), 208 * s, 1e-9);
    }
}

TEST(MenuBarIcon, ScaledByTheWidthOnlyAndDrawnAtTheRectanglesCorner)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawMenuBarIcon(painter, QRectF(16, 8, 32, 2), Qt::black); // a flat rectangle: height unused
    }
    // Width 32 makes the scale 1/8, so design (128, 40) lies 16 right of and 5 below the corner
    // (16, 8).
    EXPECT_EQ(qAlpha(image.pixel(16 + 16, 8 + 5)), 255);        // design (128, 40)
    EXPECT_EQ(qAlpha(image.pixel(16 + 11, 8 + 11)), 0);         // design (87, 85): the hole
    EXPECT_EQ(qAlpha(image.pixel(16 + 5, 8 + 25)), 255);        // design (40, 200)
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
}

TEST(MenuBarIcon, OneSharedIconInTheColourOfTheTheme)
{
    // Equal cache keys show that both calls hand out the same icon data rather than drawing it
    // anew.
    EXPECT_EQ(menuBarIcon().cacheKey(), menuBarIcon().cacheKey());
    const QPalette saved = QApplication::palette();
    for (const auto& [window, expected] : { std::pair { QColor(240, 240, 240), QColor(Qt::black) },
             std::pair { QColor(30, 30, 34), QColor(Qt::white) } }) {
        QPalette palette = saved;
        palette.setColor(QPalette::Window, window);
        QApplication::setPalette(palette);
        EXPECT_EQ(menuBarIconColor(), expected);
        const QImage image = menuBarIcon().pixmap(QSize(36, 36)).toImage();
        EXPECT_EQ(image.pixelColor(18, 5), expected) << window.name().toStdString(); // design (128, 36)
        // At 36 pixels one pixel covers about 7.1 design units, so (12, 12) lies near design (85,
        // 85), inside the small square's hole.
        EXPECT_EQ(image.pixelColor(12, 12).alpha(), 0);
    }
    QApplication::setPalette(saved);
}
