#pragma once
#include <QImage>

namespace pixoranda {

// Whether some pixel of the image is less than fully opaque. The encoders drop an alpha channel
// that holds nothing: the files are smaller and every reader shows them opaque. The rows are
// scanned on all cores; any format, any thread.
bool hasTransparentPixel(const QImage& image);

}
