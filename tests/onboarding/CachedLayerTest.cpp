#include "onboarding/IllustrationPieces.h"
#include "platform/IdleCaches.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace pixoranda;

// A still layer is drawn once and copied after that, until the idle caches are emptied: then the
// next paint draws it anew, and the same.
TEST(CachedLayer, DrawsOnceUntilTheIdleCachesAreEmptied)
{
    CachedLayer layer;
    int drawn = 0;
    const auto paint = [&] {
        QImage target(40, 30, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::white);
        QPainter painter(&target);
        layer.paint(painter, QRectF(0, 0, 40, 30), [&](QPainter& into) {
            ++drawn;
            into.fillRect(QRectF(10, 5, 20, 10), Qt::red);
        });
        painter.end();
        return target;
    };
    const QImage first = paint();
    EXPECT_EQ(paint(), first);
    EXPECT_EQ(drawn, 1);

    IdleCaches::emptyAll();
    EXPECT_EQ(paint(), first);
    EXPECT_EQ(drawn, 2);
}
