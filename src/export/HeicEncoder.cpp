/*
 * Turns a QImage into HEIC bytes held in memory. The picture is first normalised by encoderInput,
 * then copied row by row into a libheif image, encoded into a context and finally written out of
 * that context through a callback that fills a QByteArray. Each libheif object gets a unique_ptr
 * with its matching free function, so the early returns release what was already made. A null
 * image or a failed step that is checked gives no value.
 */
#include "export/HeicEncoder.h"

#include "export/EncoderInput.h"

#include <libheif/heif.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace pixoranda::HeicEncoder {

namespace {

struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct EncoderDeleter {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
    void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};

// The userdata is the QByteArray that encode passes to heif_context_write; appending keeps the
// bytes in order however many pieces they come in.
heif_error appendToBuffer(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error { heif_error_Ok, heif_suberror_Unspecified, "" };
}

std::unique_ptr<heif_image, ImageDeleter> heifImage(const EncoderInput& input)
{
    const QImage& pixels = input.pixels;
    heif_image* created = nullptr;
    const heif_chroma chroma = input.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    if (heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB, chroma, &created).code != heif_error_Ok)
        return nullptr;
    // Owned from here on, so the returns below free the image when the plane cannot be made.
    std::unique_ptr<heif_image, ImageDeleter> image(created);
    if (heif_image_add_plane(created, heif_channel_interleaved, pixels.width(), pixels.height(), 8).code != heif_error_Ok)
        return nullptr;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(created, heif_channel_interleaved, &stride);
    if (!plane)
        return nullptr;
    // Bytes of real pixels in a row: 1000 pixels take 4000 with alpha, 3000 without. The plane's
    // stride and the QImage's may both be longer, so rows are copied singly.
    const size_t rowBytes = size_t(pixels.width()) * (input.alpha ? 4 : 3);
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, pixels.constScanLine(y), rowBytes);
    return image;
}

}

bool available() { return heif_have_encoder_for_format(heif_compression_HEVC) != 0; }

std::optional<QByteArray> encode(const QImage& image, double quality)
{
    if (image.isNull())
        return std::nullopt;
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    heif_encoder* created = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &created).code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_encoder, EncoderDeleter> encoder(created);
    heif_encoder_set_lossy_quality(encoder.get(), int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    heif_encoder_set_parameter_string(encoder.get(), "preset", "ultrafast");
    heif_encoder_set_parameter_string(encoder.get(), "x265:log-level", "error");

    const EncoderInput input = encoderInput(image);
    const std::unique_ptr<heif_image, ImageDeleter> picture = heifImage(input);
    if (!picture)
        return std::nullopt;
    std::unique_ptr<heif_encoding_options, OptionsDeleter> options(heif_encoding_options_alloc());
    // Follows the same flag that chose RGBA or RGB in heifImage, so layout and option agree.
    options->save_alpha_channel = input.alpha;
    heif_image_handle* handle = nullptr;
    if (heif_context_encode_image(context.get(), picture.get(), encoder.get(), options.get(), &handle).code != heif_error_Ok)
        return std::nullopt;
    // The encoded picture stays in the context; the handle is only a reference to it.
    heif_image_handle_release(handle);

    QByteArray data;
    // The 1 is the version of the writer struct's layout.
    heif_writer writer { 1, appendToBuffer };
    if (heif_context_write(context.get(), &writer, &data).code != heif_error_Ok)
        return std::nullopt;
    return data;
}

}
