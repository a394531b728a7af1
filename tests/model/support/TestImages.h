#pragma once
#include <QColor>
#include <QImage>

namespace pixoranda::test {

// A picture of one colour, in the format every drawing step works in.
inline QImage filledImage(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

}
