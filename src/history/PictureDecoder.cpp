#include "history/PictureDecoder.h"

#include "model/HeifImageDecoder.h"
#include "model/PictureLimits.h"
#include "platform/PngReader.h"
#include "render/AnnotationRenderer.h"

#include <QBuffer>
#include <QImageReader>
#include <libheif/heif.h>
#include <memory>
#include <span>

namespace pixoranda::PictureDecoder {

namespace {

struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

bool looksLikeHeif(const QByteArray& data)
{
    return data.size() >= 12 && heif_check_filetype(reinterpret_cast<const uint8_t*>(data.constData()), int(data.size()))
        == heif_filetype_yes_supported;
}

std::unique_ptr<heif_context, ContextDeleter> heifContext(const QByteArray& data)
{
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context
        || heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()), nullptr).code
            != heif_error_Ok)
        return nullptr;
    return context;
}

std::unique_ptr<heif_image_handle, HandleDeleter> primaryImage(heif_context* context)
{
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok)
        return nullptr;
    return std::unique_ptr<heif_image_handle, HandleDeleter>(handle);
}

std::optional<Decoded> decodeHeif(const QByteArray& data)
{
    // The limit of every picture read from outside: a header claiming a huge picture is refused
    // before anything is allocated.
    std::optional<QImage> image = HeifImageDecoder::decode(
        std::span(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())), largestDecodedBytes);
    if (!image)
        return std::nullopt;
    return Decoded { std::move(*image), std::nullopt };
}

std::optional<double> density(const QImage& image)
{
    // Qt reports 72 DPI (2835 dots per metre) for files that record none.
    if (image.dotsPerMeterX() <= 0 || image.dotsPerMeterX() == 2835)
        return std::nullopt;
    return image.dotsPerMeterX() * 0.0254;
}

// Whether a PNG records its density (a pHYs chunk, which comes before the image data).
bool recordsDensity(const QByteArray& png)
{
    const qsizetype imageData = png.indexOf("IDAT");
    return png.left(imageData < 0 ? png.size() : imageData).contains("pHYs");
}

// Qt's readers, within the limits of opened pictures.
std::optional<Decoded> readPicture(const QByteArray& data, QImageReader& reader, int maxPixelSize)
{
    const QSize size = reader.size();
    // Screenshots are mostly PNGs of the plain kind, which the quick decoder inflates in one call,
    // several times faster than Qt's. It leaves out the density a file records: those take Qt's.
    if (PngReader::hasSignature(data) && size.isValid() && !recordsDensity(data) && decodeFitsLimit(reader))
        if (std::optional<QImage> quick = PngReader::decode(data, std::max(size.width(), size.height())))
            return Decoded { std::move(*quick), std::nullopt };
    // JPEG decodes straight at a fraction of its size, far faster than decoding it whole. The
    // header's size is the stored one, before any turn, which a square bound fits either way.
    if (maxPixelSize > 0 && size.isValid() && std::max(size.width(), size.height()) > maxPixelSize
        && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo({ 1, 1 }));
    // The limits of opened pictures, for what this decode holds.
    if (!decodeFitsLimit(reader))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const std::optional<double> dpi = density(image);
    // An opaque picture stays RGB32, which is premultiplied ARGB with every alpha at 255.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return Decoded { std::move(image), dpi };
}

}

std::optional<QSize> probe(const QByteArray& data)
{
    // Read from the header: a reader asks every image format plugin first, loading each with its
    // codec library (some 2 MB that would stay resident after the history recorded a capture).
    if (const std::optional<QSize> size = PngReader::headerSize(data))
        return size;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.canRead()) {
        const QSize size = reader.size();
        return size.isValid() ? size : QSize(0, 0);
    }
    if (!looksLikeHeif(data))
        return std::nullopt;
    const auto context = heifContext(data);
    const auto handle = context ? primaryImage(context.get()) : nullptr;
    if (!handle)
        return std::nullopt;
    return QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
}

std::optional<Decoded> decode(const QByteArray& data, int maxPixelSize)
{
    std::optional<Decoded> decoded;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (reader.canRead())
        decoded = readPicture(data, reader, maxPixelSize);
    else if (looksLikeHeif(data))
        decoded = decodeHeif(data);
    if (!decoded)
        return std::nullopt;
    if (maxPixelSize > 0)
        decoded->image = AnnotationRenderer::downscale(decoded->image, maxPixelSize, 1).image;
    return decoded;
}

}
