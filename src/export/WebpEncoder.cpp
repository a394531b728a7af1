#include "export/WebpEncoder.h"

#include "export/EncoderInput.h"

#include <webp/encode.h>

#include <algorithm>

namespace pixoranda::WebpEncoder {

namespace {

int appendToBuffer(const uint8_t* data, size_t size, const WebPPicture* picture)
{
    static_cast<QByteArray*>(picture->custom_ptr)->append(reinterpret_cast<const char*>(data), qsizetype(size));
    return 1;
}

// An opaque 32-bit picture is read in place (its bytes are B, G, R, X in memory); any other goes
// through the straight RGB(A) form.
int importPixels(const QImage& image, WebPPicture& picture)
{
    const bool wordPixels = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        || image.format() == QImage::Format_ARGB32_Premultiplied;
    if (wordPixels && !hasTransparentPixel(image))
        return WebPPictureImportBGRX(&picture, image.constBits(), int(image.bytesPerLine()));
    const EncoderInput input = encoderInput(image);
    const int stride = int(input.pixels.bytesPerLine());
    return input.alpha ? WebPPictureImportRGBA(&picture, input.pixels.constBits(), stride)
                       : WebPPictureImportRGB(&picture, input.pixels.constBits(), stride);
}

}

std::optional<QByteArray> encode(const QImage& image, double quality)
{
    if (image.isNull() || image.width() > WEBP_MAX_DIMENSION || image.height() > WEBP_MAX_DIMENSION)
        return std::nullopt;
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return std::nullopt;
    config.quality = float(std::clamp(quality, 0.0, 1.0) * 100);
    config.method = 2;
    config.thread_level = 1;

    picture.width = image.width();
    picture.height = image.height();
    const int imported = importPixels(image, picture);
    if (!imported) {
        WebPPictureFree(&picture);
        return std::nullopt;
    }
    QByteArray data;
    picture.writer = appendToBuffer;
    picture.custom_ptr = &data;
    const bool ok = WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    if (!ok)
        return std::nullopt;
    return data;
}

}
