/*
 * Builds a known shot and decodes encoded image bytes, so that tests can compare pixels.
 */
#include "support/ClipboardImages.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace pixoranda::test {

QImage decodedImage(const QByteArray& data, const char* format)
{
    QBuffer buffer;
    buffer.setData(data);
    // The reader opens the buffer itself; undecodable data gives a null image.
    QImageReader reader(&buffer, format);
    return reader.read();
}

QImage clipboardShot(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 120, 220));
    QPainter(&image).fillRect(QRect(10, 10, 50, 50), Qt::yellow);
    return image;
}

}
