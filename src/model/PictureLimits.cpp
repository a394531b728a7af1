#include "model/PictureLimits.h"

#include <QImageReader>
#include <mutex>

namespace pixoranda {

namespace {

// Bytes a pixel of a decoded picture takes in the reader's own format.
qint64 bytesPerPixel(QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return depth > 0 ? (depth + 7) / 8 : 4;
}

}

bool decodeFitsLimit(QImageReader& reader)
{
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { QImageReader::setAllocationLimit(int(largestDecodedBytes >> 20)); });

    const QSize size = reader.scaledSize().isValid() ? reader.scaledSize() : reader.size();
    if (!size.isValid())
        return true;
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 decoded = bytesPerPixel(reader.imageFormat());
    const bool turned = reader.transformation() != QImageIOHandler::TransformationNone;
    const bool convertedInPlace = decoded == 4;
    const qint64 peak = pixels * (decoded * (turned ? 2 : 1) + (convertedInPlace ? 0 : 4));
    return pixels <= largestDecodedBytes && peak <= largestDecodedBytes;
}

}
