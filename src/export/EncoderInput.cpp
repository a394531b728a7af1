/*
 * Scans for a transparent pixel once, so pixel format and flag agree.
 */
#include "export/EncoderInput.h"

namespace pixoranda {

EncoderInput encoderInput(const QImage& image)
{
    const bool alpha = hasTransparentPixel(image);
    return { image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888), alpha };
}

}
