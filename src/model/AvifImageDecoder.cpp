/*
 * Decodes an AVIF from memory in two stages, so that its memory cost is estimated before any
 * pixels are decoded. Parsing yields the size, depth and transforms, from which the peak is worked
 * out and held against the limit. Then the frame is decoded, converted inside a QImage, given its
 * colour profile and turned upright.
 */
#include "model/AvifImageDecoder.h"

#include <QColorSpace>
#include <QTransform>
#include <QtEndian>
#include <algorithm>
#include <avif/avif.h>
#include <memory>
#include <thread>

namespace pixoranda::AvifImageDecoder {

namespace {

struct DecoderDeleter {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

// Bytes a pixel of the decoded planes take, by chroma subsampling and sample depth.
double planeBytesPerPixel(const avifImage& image, bool alpha)
{
    // Starts from full-resolution chroma; 10-bit 4:2:0 with alpha comes to (1.5 + 1) * 2 = 5
    // bytes.
    double samples = 3;
    switch (image.yuvFormat) {
    case AVIF_PIXEL_FORMAT_YUV422: samples = 2; break;
    case AVIF_PIXEL_FORMAT_YUV420: samples = 1.5; break;
    case AVIF_PIXEL_FORMAT_YUV400: samples = 1; break;
    default: break;
    }
    return (samples + (alpha ? 1 : 0)) * (image.depth > 8 ? 2 : 1);
}

bool isTurned(const avifImage& image) { return image.transformFlags & (AVIF_TRANSFORM_IROT | AVIF_TRANSFORM_IMIR); }

// The file's rotation (anticlockwise quarter turns), then its mirroring, as the container orders them.
QImage upright(QImage image, const avifImage& info)
{
    // Qt turns clockwise for positive angles, hence the minus: angle 1 becomes -90, one quarter
    // turn anticlockwise.
    if ((info.transformFlags & AVIF_TRANSFORM_IROT) && info.irot.angle % 4)
        image = image.transformed(QTransform().rotate(-90.0 * (info.irot.angle % 4)));
    if (info.transformFlags & AVIF_TRANSFORM_IMIR)
        image.mirror(info.imir.mode == 1, info.imir.mode == 0);
    return image;
}

}

std::optional<QImage> decode(std::span<const uint8_t> bytes, qint64 byteLimit)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ARGB32 is B, G, R, A in memory only on little-endian machines");
    std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
    if (!decoder)
        return std::nullopt;
    // hardware_concurrency may return 0 when the count is unknown.
    decoder->maxThreads = std::max(1, int(std::thread::hardware_concurrency()));
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    // libavif reads this memory without copying it, so the bytes must stay valid while the decoder
    // is in use.
    if (avifDecoderSetIOMemory(decoder.get(), bytes.data(), bytes.size()) != AVIF_RESULT_OK
        || avifDecoderParse(decoder.get()) != AVIF_RESULT_OK)
        return std::nullopt;
    const avifImage& info = *decoder->image;
    const double pixels = double(info.width) * info.height;
    // Four bytes a pixel for the picture, eight when turning it makes a copy: an unturned 8-bit
    // 4:2:0 file without alpha takes 4 + 1.5 = 5.5.
    const double bytesPerPixel = 4 * (isTurned(info) ? 2 : 1) + planeBytesPerPixel(info, decoder->alphaPresent);
    if (info.width < 1 || info.height < 1 || pixels * bytesPerPixel > double(byteLimit))
        return std::nullopt;
    if (avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK)
        return std::nullopt;

    const avifImage& frame = *decoder->image;
    QImage image(int(frame.width), int(frame.height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // Converted straight into the picture's own rows: no copy of the whole picture in between.
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, &frame);
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.depth = 8;
    rgb.alphaPremultiplied = AVIF_TRUE;
    rgb.pixels = image.bits();
    // Qt decides the row length, so it is passed on rather than computed from the width.
    rgb.rowBytes = uint32_t(image.bytesPerLine());
    if (avifImageYUVToRGB(&frame, &rgb) != AVIF_RESULT_OK)
        return std::nullopt;
    if (frame.icc.size > 0) {
        const QColorSpace space = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(frame.icc.data), qsizetype(frame.icc.size)));
        // An unusable profile is no failure: the picture is returned without it.
        if (space.isValid())
            image.setColorSpace(space);
    }
    return upright(std::move(image), frame);
}

}
