#pragma once
#include <QImage>
#include <QString>

namespace pixoranda::test {

// ImageMagick's own reading of a picture file, premultiplied for comparison with a source;
// null when it cannot read it or reads another size.
QImage readByImageMagick(const QString& path, QSize size);

}
