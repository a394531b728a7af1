#include "render/AnnotationRenderer.h"

#include "platform/Bitmap.h"
#include "platform/PngWriter.h"
#include "render/MarkBounds.h"
#include "render/MarkPainter.h"
#include "render/ParallelBands.h"
#include "render/PremultipliedPixels.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace pixoranda::AnnotationRenderer {

namespace {

// A new bitmap holding the image: rows copied on all cores when the image already has the
// bitmap's format, drawn otherwise. Its memory is that of a bitmap released a moment ago where one
// fits, so the copy does not wait for fresh pages to be cleared only to overwrite them.
std::optional<QImage> copyOf(const QImage& image)
{
    QImage bitmap = bitmapToOverwrite(image.size());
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

// Kinds drawn only within their own bounds and from nothing but their own geometry. The others
// reach over the whole picture (the dimming of a spotlight or a pop-out) or read what lies under
// them (redactions, lenses, pictures).
bool staysNearItself(const Annotation& mark)
{
    switch (mark.kind) {
    case AnnotationKind::highlight:
    case AnnotationKind::arrow:
    case AnnotationKind::box:
    case AnnotationKind::circle:
    case AnnotationKind::pencil:
    case AnnotationKind::step:
    case AnnotationKind::text:
        return true;
    default:
        return false;
    }
}

// Destination-in with the output (`shape`): marks stay only where the canvas is opaque, so a mark
// never paints into its transparent corners. Within `area`, `target` gets the pixels of `drawn`
// (a picture of the output's size, or of the area alone) cut by the output's alpha where a mark
// changed them; a pixel no mark touched keeps the output's, soft canvas edges included. With
// `onlyWhereCut`, the target already holds them and only rows with a transparent pixel are visited.
void keepWhereOpaque(QImage& target, const QImage& drawn, const QImage& shape, const QRect& area, bool onlyWhereCut)
{
    const QPoint offset = drawn.size() == shape.size() ? QPoint() : area.topLeft();
    const qsizetype stride = target.bytesPerLine();
    uchar* const bits = target.bits();
    const int left = area.left();
    const int width = area.width();
    forEachChunk(area.height(), 64, [&](int begin, int end) {
        for (int y = area.top() + begin; y < area.top() + end; ++y) {
            const auto* mask = reinterpret_cast<const std::uint32_t*>(shape.constScanLine(y)) + left;
            if (onlyWhereCut) {
                std::uint32_t all = 0xFFFFFFFFu;
                for (int x = 0; x < width; ++x)
                    all &= mask[x];
                if ((all >> 24) == 0xFF)
                    continue; // an opaque row keeps every mark
            }
            const auto* in = reinterpret_cast<const std::uint32_t*>(drawn.constScanLine(y - offset.y())) + (left - offset.x());
            auto* out = reinterpret_cast<std::uint32_t*>(bits + stride * y) + left;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t under = mask[x];
                const std::uint32_t alpha = under >> 24;
                if (in[x] == under || alpha == 255)
                    out[x] = in[x];
                else
                    out[x] = alpha == 0 ? 0 : PremultipliedPixels::scaled(in[x], alpha);
            }
        }
    });
}

// The pixels the marks may change on `image`: their bounds with room to spare, or the whole
// picture when some mark reaches further. None when they lie wholly outside it.
std::optional<QRect> markedArea(const std::vector<Annotation>& marks, const QImage& image, double scale)
{
    if (!std::ranges::all_of(marks, staysNearItself))
        return image.rect();
    const double width = image.width(), height = image.height();
    QRect area;
    for (const Annotation& mark : marks) {
        const Rect bounds = markBounds(mark, width, height, scale);
        // The bounds already cover shadows and caps; the margin covers antialiasing and rounding.
        const double margin = 4 * scale + 2;
        const double x = std::floor(bounds.minX() - margin), y = std::floor(bounds.minY() - margin);
        const double w = std::ceil(bounds.width() + 2 * margin), h = std::ceil(bounds.height() + 2 * margin);
        if (!(std::fabs(x) < 1e8 && std::fabs(y) < 1e8 && w < 1e8 && h < 1e8))
            return image.rect();
        area |= QRect(int(x), int(y), int(std::max(w, 1.0)), int(std::max(h, 1.0)));
    }
    area &= image.rect();
    if (area.isEmpty())
        return std::nullopt;
    return area;
}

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

QImage overlayCanvasMarks(QImage output, const std::vector<Annotation>& marks, double scale)
{
    if (marks.empty() || output.isNull())
        return output;
    if (output.format() != QImage::Format_ARGB32_Premultiplied)
        output = output.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::optional<QRect> area = markedArea(marks, output, scale);
    if (!area)
        return output;
    if (*area == output.rect()) {
        std::optional<QImage> marked = flatten(output, marks, std::nullopt, std::nullopt, scale);
        if (!marked)
            return output;
        keepWhereOpaque(*marked, *marked, output, output.rect(), true);
        return *marked;
    }
    // Marks that stay near themselves are drawn on a copy of their area alone, over the untouched
    // output as their source, and only that area is put back: the rest of a 5K canvas is neither
    // copied nor read again.
    QImage marked = output.copy(*area);
    if (marked.isNull())
        return output;
    {
        QPainter painter(&marked);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        painter.translate(-area->topLeft());
        draw(marks, output, painter, std::nullopt, std::nullopt, scale);
    }
    // Written in place when the output was handed over; a caller that keeps it gets a copy.
    if (!output.isDetached()) {
        std::optional<QImage> own = copyOf(output);
        if (!own)
            return output;
        output = std::move(*own);
    }
    keepWhereOpaque(output, marked, output, *area, false);
    return output;
}

QImage renderOutput(const QImage& shot, const OutputRecipe& recipe, double scale)
{
    QImage output = render(shot, recipe, scale);
    if (recipe.style.backgroundOn && !recipe.canvasMarks.empty())
        return overlayCanvasMarks(std::move(output), recipe.canvasMarks, scale);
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
