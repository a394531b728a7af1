#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <optional>

namespace pixoranda {

// Reads the picture formats a screenshot arrives in: what Qt's readers know (PNG, JPEG, TIFF, WebP,
// BMP, GIF, …) and HEIC or AVIF through libheif, which Qt lacks here.
namespace PictureDecoder {

// The pixel size from the header alone, (0, 0) when the header does not say; none when no reader
// takes the bytes for a picture.
std::optional<QSize> probe(const QByteArray& data);

struct Decoded {
    QImage image;                     // upright (orientation applied), premultiplied ARGB or opaque RGB32
    std::optional<double> dotsPerInch; // when the file records a density
};

// The whole picture; with a maximum, its longer side is reduced to at most that many pixels
// (decoded at the smaller size where the codec can). Within the limits of opened pictures
// (model/PictureLimits.h): none for a picture whose decode would hold more.
std::optional<Decoded> decode(const QByteArray& data, int maxPixelSize = 0);

}

}
