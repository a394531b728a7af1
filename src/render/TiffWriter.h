#pragma once
#include <QByteArray>
#include <QImage>
#include <optional>

namespace pixoranda {

// The TIFF of the clipboard and of exported files. Applications that paste pictures ask for TIFF
// as often as for PNG, and Qt's own writer compresses a 5K picture with LZW on one thread in most
// of a second. Here the rows are cut into strips that are differenced (the horizontal predictor)
// and deflated on all cores at once, then handed to libtiff as they are: Adobe Deflate strips that
// every TIFF reader takes. The file is 8-bit RGB, or RGB with straight alpha when some pixel is
// transparent.
namespace TiffWriter {

// The TIFF of the image, or none for a null image or a failure of libtiff. With a density, the
// resolution tags record it in dots per inch. Any thread.
std::optional<QByteArray> encode(const QImage& image, std::optional<double> dotsPerInch = std::nullopt);

}

}
