#pragma once
#include <QImage>

namespace pixoranda::test {

// The picture the fixture window paints: every pixel differs from its neighbours, so a grab that is
// shifted, mirrored, scaled or has its channels swapped does not match it.
inline QImage fixturePattern(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((3 * x + y) & 0xff, (x * y + 7) & 0xff, (x - 2 * y) & 0xff));
    return image;
}

}
