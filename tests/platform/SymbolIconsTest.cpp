#include "platform/SymbolIcons.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(SymbolIcons, EveryNamedSymbolDrawsInItsColourAndUnknownNamesDrawNothing)
{
    for (const char* name : { "checkmark", "plus", "sparkle", "lock.shield", "arrow.clockwise", "info.circle",
             "rectangle.dashed", "cursorarrow.rays", "chevron.left", "chevron.right", "photo.on.rectangle.angled" }) {
        ASSERT_TRUE(SymbolIcons::contains(QString::fromLatin1(name))) << name;
        const QImage image = SymbolIcons::pixmap(QString::fromLatin1(name), 24, 2, QColor(217, 119, 87)).toImage();
        ASSERT_EQ(image.size(), QSize(48, 48)) << name;
        int covered = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                if (pixel.alpha() == 255) {
                    ++covered;
                    EXPECT_EQ(pixel.rgb(), QColor(217, 119, 87).rgb()) << name;
                }
            }
        EXPECT_GT(covered, 40) << name;
        EXPECT_LT(covered, 48 * 48 / 2) << name; // a symbol, not a filled square
    }
    EXPECT_FALSE(SymbolIcons::contains(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(SymbolIcons::svg(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(SymbolIcons::pixmap(QStringLiteral("no.such.symbol"), 24, 1, Qt::black).isNull());

    QImage canvas(30, 30, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    SymbolIcons::paint(painter, QRectF(0, 0, 30, 30), QStringLiteral("no.such.symbol"), Qt::black);
    painter.end();
    EXPECT_EQ(canvas.pixel(15, 15), 0u);
}
