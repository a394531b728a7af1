#include "model/PictureLimits.h"

#include <QIODevice>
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

// A GIF's logical screen, on which the reader draws every frame, from its header.
QSize gifScreenSize(QIODevice* device)
{
    const QByteArray header = device ? device->peek(10) : QByteArray();
    if (header.size() < 10 || !header.startsWith("GIF8"))
        return {};
    const auto word = [&](int at) { return int(uchar(header[at])) | int(uchar(header[at + 1])) << 8; };
    return { word(6), word(8) };
}

}

QSize fullDecodeSize(QImageReader& reader)
{
    const QSize screen = reader.format() == "gif" ? gifScreenSize(reader.device()) : QSize();
    const QSize size = reader.size();
    return size.isValid() && screen.isValid() ? size.expandedTo(screen) : size;
}

bool decodeFitsLimit(QImageReader& reader)
{
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { QImageReader::setAllocationLimit(int(largestDecodedBytes >> 20)); });

    // The GIF reader keeps the frame it returns (the next frame is drawn over it), so converting
    // that frame always copies it; and it decodes its whole screen before any scaling.
    const bool keepsFrame = reader.format() == "gif";
    const QSize size = reader.scaledSize().isValid() && !keepsFrame ? reader.scaledSize() : fullDecodeSize(reader);
    if (!size.isValid())
        return true;
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 decoded = bytesPerPixel(reader.imageFormat());
    const bool turned = reader.transformation() != QImageIOHandler::TransformationNone;
    const bool convertedInPlace = decoded == 4 && !keepsFrame;
    const qint64 peak = pixels * (decoded * (turned ? 2 : 1) + (convertedInPlace ? 0 : 4));
    return pixels <= largestDecodedBytes && peak <= largestDecodedBytes;
}

}
