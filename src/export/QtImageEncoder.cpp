#include "export/QtImageEncoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <cmath>

namespace pixoranda::QtImageEncoder {

namespace {

QByteArray writerFormat(ExportFormat format)
{
    switch (format) {
    case ExportFormat::jpeg:
        return "jpeg";
    default:
        return {};
    }
}

}

bool available(ExportFormat format)
{
    const QByteArray name = writerFormat(format);
    return !name.isEmpty() && QImageWriter::supportedImageFormats().contains(name);
}

std::optional<QByteArray> encode(const QImage& image, ExportFormat format, double dotsPerInch, double quality)
{
    const QByteArray name = writerFormat(format);
    if (name.isEmpty() || image.isNull())
        return std::nullopt;

    // JPEG ignores alpha, so any 32-bit picture goes in as it is.
    QImage pixels = image;
    if (pixels.depth() != 32)
        pixels = image.convertToFormat(QImage::Format_RGB32);

    // The density goes on a view of the same pixels: set on a shared image it would copy them all.
    QImage view(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format());
    const int perMetre = int(std::lround(dotsPerInch / 0.0254));
    view.setDotsPerMeterX(perMetre);
    view.setDotsPerMeterY(perMetre);

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, name);
    writer.setQuality(int(std::lround(quality * 100)));
    if (!writer.write(view))
        return std::nullopt;
    return data;
}

}
