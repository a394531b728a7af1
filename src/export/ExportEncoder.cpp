#include "export/ExportEncoder.h"

#include "export/AvifEncoder.h"
#include "export/EncoderInput.h"
#include "export/GifEncoder.h"
#include "export/HeicEncoder.h"
#include "export/QtImageEncoder.h"
#include "export/SvgWriter.h"
#include "export/WebpEncoder.h"
#include "platform/PngWriter.h"
#include "render/AnnotationRenderer.h"
#include "render/ImageHelpers.h"
#include "render/TiffWriter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pixoranda {

ExportDensity exportDensity(const ExportOptions& options, double scale)
{
    if (options.retina || scale <= 1)
        return { scale, std::nullopt };
    return { 1, 1 / scale };
}

bool keepsAlpha(const ExportOptions& options)
{
    switch (options.format) {
    case ExportFormat::jpeg:
    case ExportFormat::pdf:
    case ExportFormat::bmp:
        return false;
    default:
        return options.keepTransparency;
    }
}

double lossyCompressionQuality(double quality)
{
    if (!(quality > 10))
        return 0.1;
    return std::min(quality, 100.0) / 100;
}

std::optional<QByteArray> encodeExport(const QImage& shot, const OutputRecipe& recipe, const ExportOptions& options,
    double scale)
{
    if (options.format == ExportFormat::svg)
        return writeSVG(shot, recipe, options, scale);
    QImage image = AnnotationRenderer::renderOutput(shot, recipe, scale);
    const ExportDensity density = exportDensity(options, scale);
    if (density.resampleFactor)
        image = resampleImage(image, *density.resampleFactor).value_or(image);
    return encodeExport(image, options, density.outputScale);
}

std::optional<QImage> flattenOntoWhite(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return std::nullopt;
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

std::optional<QByteArray> encodeExport(const QImage& rendered, const ExportOptions& options, double outputScale)
{
    if (rendered.isNull() || options.format == ExportFormat::svg)
        return std::nullopt;
    QImage image = rendered;
    // A picture without a transparent pixel is already what flattening would make of it; the
    // encoders write it opaque.
    if (!keepsAlpha(options) && hasTransparentPixel(image))
        image = flattenOntoWhite(image).value_or(image);
    if (options.format == ExportFormat::pdf)
        return encodePDF(image, outputScale);
    if (!isWritable(options.format))
        return std::nullopt;

    const double dotsPerInch = 72 * outputScale;
    const double quality = lossyCompressionQuality(options.quality);
    switch (options.format) {
    case ExportFormat::png:
        return PngWriter::encode(image, dotsPerInch);
    case ExportFormat::tiff:
        return TiffWriter::encode(image, dotsPerInch);
    case ExportFormat::jpeg:
    case ExportFormat::bmp:
        return QtImageEncoder::encode(image, options.format, dotsPerInch, quality);
    case ExportFormat::heic:
        return HeicEncoder::encode(image, quality);
    case ExportFormat::webp:
        return WebpEncoder::encode(image, quality);
    case ExportFormat::avif:
        return AvifEncoder::encode(image, quality);
    case ExportFormat::gif:
        return GifEncoder::encode(image);
    case ExportFormat::pdf:
    case ExportFormat::svg:
        break;
    }
    return std::nullopt;
}

}
