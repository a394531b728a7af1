#include "export/QtImageEncoder.h"

#include "export/EncoderInput.h"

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
    case ExportFormat::tiff:
        return "tiff";
    case ExportFormat::bmp:
        return "bmp";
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

    // Qt writes straight alpha when it is given straight pixels; TIFF readers take that best.
    const bool alpha = format != ExportFormat::jpeg && hasTransparentPixel(image);
    QImage pixels = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int perMetre = int(std::lround(dotsPerInch / 0.0254));
    pixels.setDotsPerMeterX(perMetre);
    pixels.setDotsPerMeterY(perMetre);

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, name);
    if (format == ExportFormat::jpeg)
        writer.setQuality(int(std::lround(quality * 100)));
    if (format == ExportFormat::tiff)
        writer.setCompression(1);
    if (!writer.write(pixels))
        return std::nullopt;
    return data;
}

}
