#pragma once
#include <QColorSpace>
#include <QImage>
#include <optional>

namespace pixoranda {

// A decoded picture in the form every image of the system has: premultiplied ARGB in sRGB. Absent
// for a null picture or when the conversion cannot allocate.
inline std::optional<QImage> standardImage(QImage image)
{
    if (image.isNull())
        return std::nullopt;
    // Both conversions work in place where the formats allow: a large picture is not held twice.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);
    return image;
}

}
