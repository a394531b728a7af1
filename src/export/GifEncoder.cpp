#include "export/GifEncoder.h"

#include "export/GifLzw.h"
#include "render/ParallelBands.h"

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

struct Colour {
    uchar red, green, blue;
};

struct Indexed {
    std::vector<uchar> pixels;
    std::vector<Colour> colours;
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

    void remapRows(const QImage& pixels, int first, int end, uchar* out) const
    {
        std::vector<quint32> keys(cacheSize);
        std::vector<int> values(cacheSize, -1);
        const int width = pixels.width();
        for (int y = first; y < end; ++y) {
            const auto* row = reinterpret_cast<const quint32*>(pixels.constScanLine(y));
            uchar* indexes = out + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                const quint32 pixel = row[x];
                const size_t slot = (pixel * 2654435761u) >> (32 - cacheBits);
                if (values[slot] < 0 || keys[slot] != pixel) {
                    keys[slot] = pixel;
                    values[slot] = nearest(pixel);
                }
                indexes[x] = uchar(values[slot]);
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

void remapInParallel(const Remapper& remapper, const QImage& pixels, uchar* out)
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
        indexed.colours.push_back(Colour { c.r, c.g, c.b });
        if (c.a < 128 && indexed.transparentIndex < 0)
            indexed.transparentIndex = int(i);
    }
    return indexed;
}

void appendShort(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// Bits per index of a colour table of `size` entries (a power of two).
int tableBits(int size)
{
    int bits = 1;
    while ((1 << bits) < size)
        ++bits;
    return bits;
}

// The file: header, screen with the global colour table, the transparent colour's graphic control
// extension, one image and the trailer. GIF89a only where the extension needs it.
QByteArray gifFile(int width, int height, Indexed& indexed)
{
    // A colour table holds a power of two entries.
    int tableSize = 2;
    while (tableSize < int(indexed.colours.size()))
        tableSize *= 2;
    indexed.colours.resize(size_t(tableSize), Colour { 0, 0, 0 });
    const int bits = tableBits(tableSize);

    QByteArray out;
    out.append(indexed.transparentIndex >= 0 ? "GIF89a" : "GIF87a");
    appendShort(out, width);
    appendShort(out, height);
    out.append(char(0x80 | (7 << 4) | (bits - 1))); // global table, 8 bits of colour resolution
    out.append(char(0)); // background colour
    out.append(char(0)); // square pixels
    for (const Colour& colour : indexed.colours) {
        out.append(char(colour.red));
        out.append(char(colour.green));
        out.append(char(colour.blue));
    }
    if (indexed.transparentIndex >= 0) {
        const char control[] = { '\x21', '\xf9', 4, 1 /* transparent colour given */, 0, 0, char(indexed.transparentIndex), 0 };
        out.append(control, sizeof control);
    }
    out.append(char(0x2c)); // the image: at the origin, the screen's size, no table of its own
    appendShort(out, 0);
    appendShort(out, 0);
    appendShort(out, width);
    appendShort(out, height);
    out.append(char(0));
    out.append(GifLzw::imageData(indexed.pixels.data(), qsizetype(indexed.pixels.size()), std::max(2, bits)));
    out.append(char(0x3b));
    return out;
}

}

std::optional<QByteArray> encode(const QImage& image)
{
    if (image.isNull() || image.width() > 65535 || image.height() > 65535)
        return std::nullopt;
    std::optional<Indexed> indexed = quantize(twoLevelAlpha(image));
    if (!indexed)
        return std::nullopt;
    return gifFile(image.width(), image.height(), *indexed);
}

}
