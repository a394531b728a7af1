#include "render/MarkPainter.h"

#include "model/TextBlock.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pixoranda::AnnotationRenderer {

void draw(const std::vector<Annotation>& marks, const QImage& image, QPainter& painter,
    const std::optional<QImage>& pixelated, const std::optional<QImage>& backdrop, double scale)
{
    (void)marks, (void)image, (void)painter, (void)pixelated, (void)backdrop, (void)scale;
}

int pixellationBlock(double scale)
{
    return int(std::max(10.0, std::round(10 * scale)));
}

std::optional<QImage> pixellate(const QImage& image, int blockSize)
{
    (void)blockSize;
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> composite(const QImage& overlay, const QImage& base)
{
    QImage result = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return std::nullopt;
    QPainter painter(&result);
    painter.drawImage(QRectF(result.rect()), overlay);
    return result;
}

QPainterPath smoothPath(const std::vector<Point>& points)
{
    (void)points;
    return {};
}

std::optional<ArrowHead> arrowHead(Point start, Point end, double strokeWidth)
{
    (void)start, (void)end, (void)strokeWidth;
    return std::nullopt;
}

Size measureText(const QString& text, const TextStyle& style, double wrapWidth)
{
    return TextBlock::measure(text, style, wrapWidth);
}

QPainterPath popOutPath(const Annotation& mark, const Rect& imageRect, double scale)
{
    (void)mark, (void)imageRect, (void)scale;
    return {};
}

void drawPopOut(const Annotation& mark, const QImage& source, QPainter& painter, const Rect& imageRect, double scale)
{
    (void)mark, (void)source, (void)painter, (void)imageRect, (void)scale;
}

}
