/*
 * Encodes an image as AVIF in memory: the pixels are converted to YUV in a libavif picture, which
 * the encoder then compresses. encode() returns nothing for a null image, when libavif has no aom
 * encoder, or when a checked step fails. Unique pointers with libavif's own destroy functions free
 * the picture and the encoder on each return path.
 */
#include "export/AvifEncoder.h"

#include "export/EncoderInput.h"

#include <avif/avif.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

namespace pixoranda::AvifEncoder {

namespace {

struct ImageDeleter {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct EncoderDeleter {
    void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};

// Quality 1 is quantizer 0 (the finest), quality 0 quantizer 63.
int quantizer(double quality) { return int(std::lround((1 - std::clamp(quality, 0.0, 1.0)) * AVIF_QUANTIZER_WORST_QUALITY)); }

}

bool available() { return avifCodecName(AVIF_CODEC_CHOICE_AOM, AVIF_CODEC_FLAG_CAN_ENCODE) != nullptr; }

std::optional<QByteArray> encode(const QImage& image, double quality)
{
    if (image.isNull() || !available())
        return std::nullopt;
    // Has to outlive the conversion below, because rgb.pixels points into its buffer without a
    // copy.
    const EncoderInput input = encoderInput(image);
    std::unique_ptr<avifImage, ImageDeleter> picture(
        avifImageCreate(uint32_t(image.width()), uint32_t(image.height()), 8, AVIF_PIXEL_FORMAT_YUV420));
    if (!picture)
        return std::nullopt;
    // The colour description is set before the conversion, which uses the matrix and range to
    // compute the YUV values.
    picture->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    picture->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    picture->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    picture->yuvRange = AVIF_RANGE_FULL;

    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, picture.get());
    rgb.format = input.alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    rgb.depth = 8;
    rgb.pixels = const_cast<uint8_t*>(input.pixels.constBits());
    rgb.rowBytes = uint32_t(input.pixels.bytesPerLine());
    if (avifImageRGBToYUV(picture.get(), &rgb) != AVIF_RESULT_OK)
        return std::nullopt;

    std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
    if (!encoder)
        return std::nullopt;
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->speed = 8;
    // hardware_concurrency() may return 0 when the count is unknown; one thread is used then.
    encoder->maxThreads = std::max(1, int(std::thread::hardware_concurrency()));
    // Both tile counts are powers of two: 1 means 2 rows and 2 means 4 columns.
    encoder->tileRowsLog2 = 1;
    encoder->tileColsLog2 = 2;
    // Equal limits pin the quantizer: quality 0.8 gives 0.2 · 63 = 12.6, so 13.
    encoder->minQuantizer = encoder->maxQuantizer = quantizer(quality);
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = quantizer(quality);

    avifRWData output = AVIF_DATA_EMPTY;
    const avifResult result = avifEncoderWrite(encoder.get(), picture.get(), &output);
    std::optional<QByteArray> data;
    if (result == AVIF_RESULT_OK)
        data = QByteArray(reinterpret_cast<const char*>(output.data), qsizetype(output.size));
    // A successful result has been copied into data by now, so libavif's buffer can go; it is
    // released after a failure too.
    avifRWDataFree(&output);
    return data;
}

}
