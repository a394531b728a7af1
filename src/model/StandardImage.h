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
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    return image;
}

}
