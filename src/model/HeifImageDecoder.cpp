/*
 * Decodes the primary picture of a HEIF file held in memory into a QImage. The container is parsed
 * first, the picture's size is checked against the byte limit, and only then are pixels decoded,
 * copied row by row and tagged with the colour profile. A failure on the way gives an absent
 * result, except that an unusable profile just leaves the picture untagged.
 */
#include "model/HeifImageDecoder.h"

#include <QColorSpace>
#include <libheif/heif.h>
#include <memory>

namespace pixoranda::HeifImageDecoder {

namespace {

// libheif objects must go back through the library's own release functions; these deleters do so
// on every return path.
struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

// Four bytes for libheif's RGBA pixel plus four for the QImage pixel, since both buffers exist
// during the copy.
constexpr qint64 peakBytesPerPixel = 8;

// Only the two ICC profile types are read; any other gives an invalid colour space, which the
// caller skips.
QColorSpace iccColorSpace(const heif_image_handle* handle)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return {};
    QByteArray profile(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
    if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
        return {};
    return QColorSpace::fromIccProfile(profile);
}

}

std::optional<QImage> decode(std::span<const uint8_t> bytes, qint64 byteLimit)
{
    // The context reads the caller's bytes in place, so they must stay valid until this function
    // returns. Being declared first, it is also freed last, after the handle and the pixels.
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context
        || heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(primary);
    const qint64 width = heif_image_handle_get_width(primary), height = heif_image_handle_get_height(primary);
    // Checked before the costly decode. 4000 by 3000 is 12,000,000 pixels and needs a limit of at
    // least 96,000,000 bytes.
    if (width < 1 || height < 1 || width * height > byteLimit / peakBytesPerPixel)
        return std::nullopt;

    heif_image* decoded = nullptr;
    if (heif_decode_image(primary, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code != heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image, ImageDeleter> pixels(decoded);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(decoded, heif_channel_interleaved);
    const int h = heif_image_get_height(decoded, heif_channel_interleaved);
    // The decoded picture may not hold more pixels than the count the limit was checked against.
    if (!plane || w < 1 || h < 1 || qint64(w) * h > width * height)
        return std::nullopt;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    for (int y = 0; y < h; ++y) {
        // Rows are found by stride because they can carry padding beyond w * 4 bytes.
        const uint8_t* in = plane + qsizetype(y) * stride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The target format stores colour multiplied by alpha: red 255 at alpha 128 becomes 128.
        for (int x = 0; x < w; ++x, in += 4)
            out[x] = qPremultiply(qRgba(in[0], in[1], in[2], in[3]));
    }
    // This only tags the picture; the pixel values are not converted.
    if (const QColorSpace space = iccColorSpace(primary); space.isValid())
        image.setColorSpace(space);
    return image;
}

}
