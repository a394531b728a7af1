#include "export/WebpEncoder.h"

#include "export/WebpPicture.h"

#include <webp/encode.h>

#include <algorithm>

namespace pixoranda::WebpEncoder {

namespace {

int appendToBuffer(const uint8_t* data, size_t size, const WebPPicture* picture)
{
    static_cast<QByteArray*>(picture->custom_ptr)->append(reinterpret_cast<const char*>(data), qsizetype(size));
    return 1;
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
    // The alpha plane is compressed without loss on a thread of its own, and with transparent
    // corners or a shadow it takes longer than the picture itself. Its prediction filters change
    // only the compressed bytes, and on these planes (runs of one value, smooth shadow edges) they
    // saved nothing while choosing one took a quarter of that thread's time.
    config.alpha_filtering = 0;

    if (!WebpPicture::import(image, picture)) {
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
