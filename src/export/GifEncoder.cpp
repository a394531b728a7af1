#include "export/GifEncoder.h"

#include "render/ParallelBands.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace pixoranda::GifEncoder {

namespace {

struct AttributesDeleter {
    void operator()(liq_attr* attributes) const { liq_attr_destroy(attributes); }
};
struct ImageDeleter {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// Straight RGBA with alpha either 0 or 255: the two levels GIF can show.
QImage twoLevelAlpha(const QImage& image)
{
    QImage pixels = image.convertToFormat(QImage::Format_RGBA8888);
    if (!image.hasAlphaChannel())
        return pixels;
    const int width = pixels.width();
    uchar* const bits = pixels.bits();
    const qsizetype stride = pixels.bytesPerLine();
    forEachChunk(pixels.height(), 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uchar* p = bits + stride * y;
            for (int x = 0; x < width; ++x, p += 4) {
                if (p[3] >= 128)
                    p[3] = 255;
                else
                    p[0] = p[1] = p[2] = p[3] = 0;
            }
        }
    });
    return pixels;
}

struct Indexed {
    std::vector<GifByteType> pixels;
    std::vector<GifColorType> colours;
    int transparentIndex = -1;
};

// Maps pixels to their nearest palette entry. libimagequant's own remapping searches the palette
// for every pixel; a screenshot repeats a few thousand colours millions of times, so a per-thread
// cache of recent answers, with rows split across cores, does the same in a fraction of the time.
class Remapper final {
public:
    explicit Remapper(const liq_palette& palette)
    {
        for (unsigned i = 0; i < palette.count; ++i)
            m_palette.push_back(palette.entries[i]);
    }

    void remapRows(const QImage& pixels, int first, int end, GifByteType* out) const
    {
        std::vector<quint32> keys(cacheSize);
        std::vector<int> values(cacheSize, -1);
        const int width = pixels.width();
        for (int y = first; y < end; ++y) {
            const auto* row = reinterpret_cast<const quint32*>(pixels.constScanLine(y));
            GifByteType* indexes = out + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                const quint32 pixel = row[x];
                const size_t slot = (pixel * 2654435761u) >> (32 - cacheBits);
                if (values[slot] < 0 || keys[slot] != pixel) {
                    keys[slot] = pixel;
                    values[slot] = nearest(pixel);
                }
                indexes[x] = GifByteType(values[slot]);
            }
        }
    }

private:
    static constexpr int cacheBits = 14;
    static constexpr size_t cacheSize = size_t(1) << cacheBits;

    // Squared distance with green weighted most, as the eye does; alpha (0 or 255 here) dominates.
    int nearest(quint32 pixel) const
    {
        const auto* c = reinterpret_cast<const uchar*>(&pixel); // R, G, B, A in memory order
        int best = 0;
        long bestDistance = std::numeric_limits<long>::max();
        for (size_t i = 0; i < m_palette.size(); ++i) {
            const liq_color& p = m_palette[i];
            const long dr = long(c[0]) - p.r, dg = long(c[1]) - p.g, db = long(c[2]) - p.b, da = long(c[3]) - p.a;
            const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db + 16 * da * da;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = int(i);
            }
        }
        return best;
    }

    std::vector<liq_color> m_palette;
};

void remapInParallel(const Remapper& remapper, const QImage& pixels, GifByteType* out)
{
    forEachChunk(pixels.height(), 16, [&](int begin, int end) { remapper.remapRows(pixels, begin, end, out); });
}

std::optional<Indexed> quantize(const QImage& pixels)
{
    std::unique_ptr<liq_attr, AttributesDeleter> attributes(liq_attr_create());
    if (!attributes)
        return std::nullopt;
    liq_set_speed(attributes.get(), 10);
    liq_set_max_colors(attributes.get(), 256);
    std::vector<void*> rows(size_t(pixels.height()));
    for (int y = 0; y < pixels.height(); ++y)
        rows[size_t(y)] = const_cast<uchar*>(pixels.constScanLine(y));
    std::unique_ptr<liq_image, ImageDeleter> image(
        liq_image_create_rgba_rows(attributes.get(), rows.data(), pixels.width(), pixels.height(), 0));
    if (!image)
        return std::nullopt;
    liq_result* created = nullptr;
    if (liq_image_quantize(image.get(), attributes.get(), &created) != LIQ_OK)
        return std::nullopt;
    std::unique_ptr<liq_result, ResultDeleter> result(created);
    const liq_palette* palette = liq_get_palette(result.get());
    if (!palette || palette->count == 0)
        return std::nullopt;

    Indexed indexed;
    indexed.pixels.resize(size_t(pixels.width()) * size_t(pixels.height()));
    remapInParallel(Remapper(*palette), pixels, indexed.pixels.data());
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color& c = palette->entries[i];
        indexed.colours.push_back(GifColorType { c.r, c.g, c.b });
        if (c.a < 128 && indexed.transparentIndex < 0)
            indexed.transparentIndex = int(i);
    }
    return indexed;
}

int appendToBuffer(GifFileType* file, const GifByteType* data, int size)
{
    static_cast<QByteArray*>(file->UserData)->append(reinterpret_cast<const char*>(data), size);
    return size;
}

bool writeGif(GifFileType* file, int width, int height, Indexed& indexed)
{
    // A colour table holds a power of two entries.
    int tableSize = 2;
    while (tableSize < int(indexed.colours.size()))
        tableSize *= 2;
    indexed.colours.resize(size_t(tableSize), GifColorType { 0, 0, 0 });
    ColorMapObject* map = GifMakeMapObject(tableSize, indexed.colours.data());
    if (!map)
        return false;
    const bool described = EGifPutScreenDesc(file, width, height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!described)
        return false;
    if (indexed.transparentIndex >= 0) {
        GraphicsControlBlock control { DISPOSAL_UNSPECIFIED, false, 0, indexed.transparentIndex };
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK)
            return false;
    }
    if (EGifPutImageDesc(file, 0, 0, width, height, false, nullptr) != GIF_OK)
        return false;
    for (int y = 0; y < height; ++y)
        if (EGifPutLine(file, indexed.pixels.data() + size_t(y) * size_t(width), width) != GIF_OK)
            return false;
    return true;
}

}

std::optional<QByteArray> encode(const QImage& image)
{
    if (image.isNull() || image.width() > 65535 || image.height() > 65535)
        return std::nullopt;
    std::optional<Indexed> indexed = quantize(twoLevelAlpha(image));
    if (!indexed)
        return std::nullopt;

    QByteArray data;
    int error = 0;
    GifFileType* file = EGifOpen(&data, appendToBuffer, &error);
    if (!file)
        return std::nullopt;
    EGifSetGifVersion(file, indexed->transparentIndex >= 0);
    const bool written = writeGif(file, image.width(), image.height(), *indexed);
    const bool closed = EGifCloseFile(file, &error) == GIF_OK;
    if (!written || !closed)
        return std::nullopt;
    return data;
}

}
