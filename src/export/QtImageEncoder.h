#pragma once
#include "export/ExportFormat.h"

#include <QByteArray>
#include <QImage>
#include <optional>

namespace pixoranda {

// JPEG through Qt's image writer (libjpeg-turbo), the density in its resolution field. Any other
// format is not available here and gives none.
namespace QtImageEncoder {

bool available(ExportFormat format);
// quality: 0...1.
std::optional<QByteArray> encode(const QImage& image, ExportFormat format, double dotsPerInch, double quality);

}

}
