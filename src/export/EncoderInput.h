#pragma once
#include "platform/TransparentPixels.h"

#include <QImage>

namespace pixoranda {

// The pixels a codec library takes: straight (not premultiplied) RGBA bytes when some pixel is
// transparent, RGB bytes otherwise. Dropping an alpha channel that holds nothing makes HEIC, AVIF
// and WebP files smaller and their encoding faster, and a flattened picture is written opaque.
struct EncoderInput {
    QImage pixels; // Format_RGBA8888 or Format_RGB888
    bool alpha = false;
};

EncoderInput encoderInput(const QImage& image);

}
