#include "render/AnnotationRenderer.h"

#include "platform/Bitmap.h"
#include "platform/PngWriter.h"
#include "render/MarkPainter.h"
#include "render/ParallelBands.h"
#include "render/PremultipliedPixels.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace pixoranda::AnnotationRenderer {

namespace {

// Bitmaps up to this size come from the heap, whose freed memory the next render reuses; a fresh
// mapping would have the kernel clear every page first, only for the copy to overwrite it.
constexpr qsizetype reusedBytes = qsizetype(32) << 20;

// A new bitmap holding the image: rows copied on all cores when the image already has the
// bitmap's format, drawn otherwise.
std::optional<QImage> copyOf(const QImage& image)
{
    const bool small = qsizetype(image.width()) * image.height() * 4 <= reusedBytes;
    QImage bitmap = small ? QImage(image.size(), QImage::Format_ARGB32_Premultiplied) : newBitmap(image.size());
    if (bitmap.isNull())
        return std::nullopt;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        QPainter painter(&bitmap);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image);
        return bitmap;
    }
    uchar* const target = bitmap.bits();
    const qsizetype rowBytes = qsizetype(image.width()) * 4;
    forEachChunk(image.height(), 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            std::memcpy(target + bitmap.bytesPerLine() * y, image.constScanLine(y), std::size_t(rowBytes));
    });
    return bitmap;
}

void paintMarks(QImage& bitmap, const std::vector<Annotation>& marks, const QImage& image,
    const std::optional<QImage>& pixelated, const std::optional<QImage>& backdrop, double scale)
{
    QPainter painter(&bitmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    draw(marks, image, painter, pixelated, backdrop, scale);
}

bool isPicture(const Annotation& mark) { return mark.kind == AnnotationKind::image; }

}

std::optional<QImage> flatten(const QImage& image, const std::vector<Annotation>& marks,
    const std::optional<QImage>& pixelated, const std::optional<QImage>& backdrop, double scale)
{
    std::optional<QImage> bitmap = copyOf(image);
    if (!bitmap || marks.empty())
        return bitmap;
    const bool hasPictures = std::ranges::any_of(marks, isPicture);
    const bool hasRedactions = std::ranges::any_of(marks, [](const Annotation& m) { return m.kind == AnnotationKind::redact; });
    if (hasPictures && hasRedactions) {
        // Picture layers become part of the picture first, so the redaction pixellates them too.
        std::vector<Annotation> pictures, rest;
        std::ranges::partition_copy(marks, std::back_inserter(pictures), std::back_inserter(rest), isPicture);
        paintMarks(*bitmap, pictures, image, std::nullopt, std::nullopt, scale);
        return flatten(*bitmap, rest, std::nullopt, backdrop, scale);
    }
    paintMarks(*bitmap, marks, image, pixelated, backdrop, scale);
    return bitmap;
}

QImage overlayCanvasMarks(const QImage& output, const std::vector<Annotation>& marks, double scale)
{
    if (marks.empty() || output.isNull())
        return output;
    std::optional<QImage> marked = flatten(output, marks, std::nullopt, std::nullopt, scale);
    if (!marked)
        return output;
    // Destination-in with the output: marks stay only where the canvas is opaque.
    const QImage shape = output.format() == QImage::Format_ARGB32_Premultiplied
        ? output
        : output.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    uchar* const bits = marked->bits();
    const qsizetype stride = marked->bytesPerLine();
    const int width = marked->width();
    forEachChunk(marked->height(), 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto* mask = reinterpret_cast<const std::uint32_t*>(shape.constScanLine(y));
            std::uint32_t all = 0xFFFFFFFFu;
            for (int x = 0; x < width; ++x)
                all &= mask[x];
            if ((all >> 24) == 0xFF)
                continue; // an opaque row keeps every mark
            auto* row = reinterpret_cast<std::uint32_t*>(bits + stride * y);
            for (int x = 0; x < width; ++x) {
                const std::uint32_t alpha = mask[x] >> 24;
                if (alpha != 255)
                    row[x] = alpha == 0 ? 0 : PremultipliedPixels::scaled(row[x], alpha);
            }
        }
    });
    return *marked;
}

QImage renderOutput(const QImage& shot, const OutputRecipe& recipe, double scale)
{
    QImage output = render(shot, recipe, scale);
    if (recipe.style.backgroundOn && !recipe.canvasMarks.empty())
        output = overlayCanvasMarks(output, recipe.canvasMarks, scale);
    return output;
}

std::optional<QByteArray> pngData(const QImage& image, double scale)
{
    const double pixelsPerPoint = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
    return PngWriter::encode(image, 72 * pixelsPerPoint);
}

Downscaled downscale(const QImage& image, int maxSide, double scale)
{
    const int longer = std::max(image.width(), image.height());
    if (image.isNull() || maxSide <= 0 || maxSide >= longer)
        return { image, scale };
    const double ratio = double(maxSide) / double(longer);
    const int width = std::max(1, int(std::floor(ratio * image.width())));
    const int height = std::max(1, int(std::floor(ratio * image.height())));
    QImage smaller = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (smaller.isNull())
        return { image, scale };
    if (smaller.format() != QImage::Format_ARGB32_Premultiplied)
        smaller = smaller.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return { smaller, scale * width / image.width() };
}

}
