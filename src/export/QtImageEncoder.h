#pragma once
#include "export/ExportFormat.h"

#include <QByteArray>
#include <QImage>
#include <optional>

namespace pixoranda {

// JPEG and BMP through Qt's image writers. The density is stored in each format's own resolution
// field.
namespace QtImageEncoder {

bool available(ExportFormat format);
// quality: 0...1, used by JPEG only.
std::optional<QByteArray> encode(const QImage& image, ExportFormat format, double dotsPerInch, double quality);

}

}
