#include "export/EncoderInput.h"

namespace pixoranda {

bool hasTransparentPixel(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    const int height = argb.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        QRgb all = 0xff000000;
        for (int x = 0; x < width; ++x)
            all &= row[x];
        if (qAlpha(all) != 255)
            return true;
    }
    return false;
}

EncoderInput encoderInput(const QImage& image)
{
    const bool alpha = hasTransparentPixel(image);
    return { image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888), alpha };
}

}
