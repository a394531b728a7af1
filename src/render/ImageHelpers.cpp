#include "render/ImageHelpers.h"

#include "model/QtConversions.h"

#include <QColorSpace>
#include <cmath>

namespace pixoranda {

namespace {

// Qt refuses larger pictures anyway (its coordinates are ints); checking first keeps the
// conversion from double well defined.
constexpr double largestSide = 1 << 20;

}

std::optional<QImage> resampleImage(const QImage& image, double factor)
{
    if (image.isNull() || !std::isfinite(factor) || !(factor > 0))
        return std::nullopt;
    const double width = std::max(std::round(image.width() * factor), 1.0);
    const double height = std::max(std::round(image.height() * factor), 1.0);
    if (width > largestSide || height > largestSide)
        return std::nullopt;

    // QImage's smooth scaling averages the source pixels when shrinking (bilinear alone would alias a
    // picture reduced to a third) and interpolates when enlarging.
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace(QColorSpace::SRgb))
        source.convertToColorSpace(QColorSpace::SRgb);
    QImage result = source.scaled(int(width), int(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (result.isNull())
        return std::nullopt;
    if (!result.colorSpace().isValid())
        result.setColorSpace(QColorSpace::SRgb);
    return result;
}

double luma(const Color& color)
{
    return 0.299 * color.red + 0.587 * color.green + 0.114 * color.blue;
}

double luma(const QColor& color)
{
    if (!color.isValid())
        return 0;
    return luma(fromQt(color));
}

namespace AnnotationRenderer {

Rect pixelRect(const Rect& unit, const Rect& container)
{
    const Rect u = unit.standardized();
    const Rect c = container.standardized();
    return Rect(c.minX() + u.minX() * c.width(), c.minY() + u.minY() * c.height(), u.width() * c.width(),
                u.height() * c.height())
        .integral();
}

}

}
