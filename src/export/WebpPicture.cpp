#include "export/WebpPicture.h"

#include "export/EncoderInput.h"
#include "render/ParallelBands.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace pixoranda::WebpPicture {

namespace {

// How the rows reach libwebp, chosen as its whole-picture import would be fed: opaque 32-bit
// pixels in place (B, G, R, X in memory), otherwise straight RGBA or RGB bytes.
enum class Layout { bgrx, rgba, rgb };

// Rows converted per call: an even number, so every slice but the picture's last is whole 2 × 2
// blocks, and few enough that a slice's straight copy stays in the cache.
constexpr int sliceRows = 32;

bool isWordFormat(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

void copyRows(uint8_t* to, int toStride, const uint8_t* from, int fromStride, int rowBytes, int rows)
{
    for (int row = 0; row < rows; ++row)
        std::memcpy(to + qsizetype(toStride) * row, from + qsizetype(fromStride) * row, size_t(rowBytes));
}

// Imports rows [top, top + rows) on their own and copies their planes into the picture's.
bool importSlice(const QImage& image, Layout layout, int top, int rows, WebPPicture& picture)
{
    WebPPicture part;
    if (!WebPPictureInit(&part))
        return false;
    part.width = image.width();
    part.height = rows;
    int imported = 0;
    if (layout == Layout::bgrx) {
        imported = WebPPictureImportBGRX(&part, image.constScanLine(top), int(image.bytesPerLine()));
    } else {
        const QImage view(image.constScanLine(top), image.width(), rows, image.bytesPerLine(), image.format());
        const QImage bytes = view.convertToFormat(layout == Layout::rgba ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        const int stride = int(bytes.bytesPerLine());
        if (!bytes.isNull())
            imported = layout == Layout::rgba ? WebPPictureImportRGBA(&part, bytes.constBits(), stride)
                                              : WebPPictureImportRGB(&part, bytes.constBits(), stride);
    }
    if (imported) {
        const int width = image.width();
        const int chromaWidth = (width + 1) / 2;
        const int chromaRows = (rows + 1) / 2;
        const int chromaTop = top / 2;
        copyRows(picture.y + qsizetype(picture.y_stride) * top, picture.y_stride, part.y, part.y_stride, width, rows);
        copyRows(picture.u + qsizetype(picture.uv_stride) * chromaTop, picture.uv_stride, part.u, part.uv_stride, chromaWidth,
            chromaRows);
        copyRows(picture.v + qsizetype(picture.uv_stride) * chromaTop, picture.uv_stride, part.v, part.uv_stride, chromaWidth,
            chromaRows);
        if (picture.a) {
            uint8_t* alpha = picture.a + qsizetype(picture.a_stride) * top;
            if (part.a) // a slice without a transparent pixel has no plane of its own
                copyRows(alpha, picture.a_stride, part.a, part.a_stride, width, rows);
            else
                for (int row = 0; row < rows; ++row)
                    std::memset(alpha + qsizetype(picture.a_stride) * row, 0xff, size_t(width));
        }
    }
    WebPPictureFree(&part);
    return imported != 0;
}

}

bool import(const QImage& source, WebPPicture& picture)
{
    if (source.isNull())
        return false;
    // Rows of a palette or of less than a byte per pixel cannot be cut out on their own.
    const QImage image = source.depth() < 16 || source.colorCount() > 0
        ? source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
        : source;
    const bool alpha = hasTransparentPixel(image);
    const Layout layout = alpha ? Layout::rgba : isWordFormat(image.format()) ? Layout::bgrx : Layout::rgb;

    picture.width = image.width();
    picture.height = image.height();
    picture.use_argb = 0;
    picture.colorspace = alpha ? WEBP_YUV420A : WEBP_YUV420;
    if (!WebPPictureAlloc(&picture))
        return false;

    const int height = image.height();
    const int slices = (height + sliceRows - 1) / sliceRows;
    std::atomic<bool> ok = true;
    forEachChunk(slices, 2, [&](int begin, int end) {
        for (int slice = begin; slice < end && ok.load(std::memory_order_relaxed); ++slice) {
            const int top = slice * sliceRows;
            if (!importSlice(image, layout, top, std::min(sliceRows, height - top), picture))
                ok = false;
        }
    });
    return ok;
}

}
