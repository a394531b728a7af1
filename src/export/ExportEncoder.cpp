/*
 * Turns a screenshot and its recipe, or an already rendered picture, into file bytes. The overload
 * taking a recipe sends svg straight to its writer; for other formats it renders, resamples if the
 * density asks for it, and hands the result to the overload taking a finished picture. That one
 * flattens where alpha must go, then picks the encoder by format.
 */
#include "export/ExportEncoder.h"

#include "export/AvifEncoder.h"
#include "export/BmpWriter.h"
#include "export/EncoderInput.h"
#include "export/GifEncoder.h"
#include "export/HeicEncoder.h"
#include "export/QtImageEncoder.h"
#include "export/SvgWriter.h"
#include "export/WebpEncoder.h"
#include "platform/Bitmap.h"
#include "platform/PngWriter.h"
#include "render/AnnotationRenderer.h"
#include "render/ImageHelpers.h"
#include "render/ParallelBands.h"
#include "render/PremultipliedPixels.h"
#include "render/TiffWriter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pixoranda {

ExportDensity exportDensity(const ExportOptions& options, double scale)
{
    if (options.retina || scale <= 1)
        return { scale, std::nullopt };
    // A capture at scale 2 without retina gives a factor of 0.5: 2880 pixels across become 1440,
    // recorded at 1 pixel per point.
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
    // Negated on purpose: every comparison with NaN is false, so NaN lands here, while a plain "10
    // or less" test would let it through to the encoders. A quality of 85 passes and becomes 0.85.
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

namespace {

QImage paintedOntoWhite(const QImage& image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return flat;
    // A new QImage holds uninitialised memory, so the white must be laid down before the picture
    // is blended over it.
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

}

std::optional<QImage> flattenOntoWhite(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    // The renderer's own pixels are composited over white in one pass on all cores, into memory a
    // large bitmap released a moment ago left behind: a fresh bitmap is faulted in and cleared by
    // the kernel page by page, then filled and drawn over, which took most of a BMP export.
    QImage flat = image.format() == QImage::Format_ARGB32_Premultiplied ? bitmapToOverwrite(image.size()) : QImage();
    // Reached for pixels in another format, and when no bitmap could be had; the painter takes
    // either case.
    if (flat.isNull()) {
        flat = paintedOntoWhite(image);
        return flat.isNull() ? std::nullopt : std::optional(flat);
    }
    const int width = image.width();
    // Taken once, before the work is split: the non-const bits() may detach the image, which must
    // not happen inside the workers. Each chunk then writes only its own rows, so no lock is
    // needed.
    uchar* const target = flat.bits();
    const qsizetype stride = flat.bytesPerLine();
    forEachChunk(image.height(), 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto* in = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            auto* out = reinterpret_cast<std::uint32_t*>(target + stride * y);
            for (int x = 0; x < width; ++x)
                out[x] = PremultipliedPixels::over(in[x], 0xFFFFFFFFu);
        }
    });
    // Both formats are 32 bits a pixel in the same layout, so only the label changes and nothing
    // is copied.
    flat.reinterpretAsFormat(QImage::Format_RGB32); // every pixel is opaque now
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
    // PDF leaves early because it takes the scale itself, not dots per inch: 2880 pixels at scale
    // 2 make a page 1440 points wide.
    if (options.format == ExportFormat::pdf)
        return encodePDF(image, outputScale);
    if (!isWritable(options.format))
        return std::nullopt;

    // A point is 1/72 inch, so 2 pixels per point are recorded as 144 dots per inch.
    const double dotsPerInch = 72 * outputScale;
    const double quality = lossyCompressionQuality(options.quality);
    switch (options.format) {
    case ExportFormat::png:
        return PngWriter::encode(image, dotsPerInch);
    case ExportFormat::tiff:
        return TiffWriter::encode(image, dotsPerInch);
    case ExportFormat::jpeg:
        return QtImageEncoder::encode(image, options.format, dotsPerInch, quality);
    case ExportFormat::bmp:
        return BmpWriter::encode(image, dotsPerInch);
    case ExportFormat::heic:
        return HeicEncoder::encode(image, quality);
    case ExportFormat::webp:
        return WebpEncoder::encode(image, quality);
    case ExportFormat::avif:
        return AvifEncoder::encode(image, quality);
    case ExportFormat::gif:
        return GifEncoder::encode(image);
    // Both have returned above; they are listed instead of a default so that a compiler can warn
    // when a new format has no case.
    case ExportFormat::pdf:
    case ExportFormat::svg:
        break;
    }
    return std::nullopt;
}

}
