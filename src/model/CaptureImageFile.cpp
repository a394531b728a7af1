#include "model/CaptureImageFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace pixoranda {

namespace {

constexpr double metresPerInch = 0.0254;
constexpr std::string_view tiffBigEndian("MM\0*", 4);
constexpr std::string_view tiffLittleEndian("II*\0", 4);

// Bounds-checked reads of big- or little-endian numbers; out of range reads give nothing.
class Bytes {
public:
    Bytes(std::span<const uint8_t> bytes, bool bigEndian) : m_bytes(bytes), m_bigEndian(bigEndian) { }

    size_t size() const { return m_bytes.size(); }
    std::optional<uint32_t> u8(size_t at) const { return read(at, 1); }
    std::optional<uint32_t> u16(size_t at) const { return read(at, 2); }
    std::optional<uint32_t> u32(size_t at) const { return read(at, 4); }
    bool startsWith(size_t at, std::string_view text) const
    {
        return at <= m_bytes.size() && m_bytes.size() - at >= text.size()
            && std::memcmp(m_bytes.data() + at, text.data(), text.size()) == 0;
    }
    Bytes sliced(size_t at, size_t length) const
    {
        at = std::min(at, m_bytes.size());
        return { m_bytes.subspan(at, std::min(length, m_bytes.size() - at)), m_bigEndian };
    }
    Bytes withByteOrder(bool bigEndian) const { return { m_bytes, bigEndian }; }
    bool contains(size_t from, std::string_view text) const
    {
        if (from >= m_bytes.size())
            return false;
        const std::string_view rest(reinterpret_cast<const char*>(m_bytes.data()) + from, m_bytes.size() - from);
        return rest.find(text) != std::string_view::npos;
    }

private:
    std::optional<uint32_t> read(size_t at, size_t width) const
    {
        if (at > m_bytes.size() || m_bytes.size() - at < width)
            return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            const uint32_t byte = m_bytes[at + (m_bigEndian ? i : width - 1 - i)];
            value = value << 8 | byte;
        }
        return value;
    }

    std::span<const uint8_t> m_bytes;
    bool m_bigEndian;
};

std::optional<double> positive(double dpi)
{
    if (!(dpi > 0) || !std::isfinite(dpi))
        return std::nullopt;
    return dpi;
}

// PNG: the pHYs chunk, in pixels per metre when its unit is 1, before the pixels; cut short unless
// every chunk is whole up to IEND.
ImageFileFacts inspectPng(const Bytes& png)
{
    ImageFileFacts facts;
    bool pixelsSeen = false;
    for (size_t at = 8;;) {
        const auto length = png.u32(at);
        if (!length || png.size() - at < size_t(*length) + 12) {
            facts.cutShort = true;
            break;
        }
        if (png.startsWith(at + 4, "IEND"))
            break;
        if (png.startsWith(at + 4, "IDAT"))
            pixelsSeen = true;
        if (!pixelsSeen && png.startsWith(at + 4, "pHYs") && png.u8(at + 16) == 1u)
            if (const auto ppm = png.u32(at + 8))
                facts.horizontalDpi = positive(*ppm * metresPerInch);
        at += size_t(*length) + 12;
    }
    return facts;
}

// TIFF structure (TIFF files and the Exif block of a JPEG): XResolution of the first directory,
// per inch unless ResolutionUnit says centimetres.
std::optional<double> tiffResolution(const Bytes& anyOrder)
{
    if (!anyOrder.startsWith(0, tiffBigEndian) && !anyOrder.startsWith(0, tiffLittleEndian))
        return std::nullopt;
    const Bytes tiff = anyOrder.withByteOrder(anyOrder.startsWith(0, "MM"));
    const auto directory = tiff.u32(4);
    const auto count = directory ? tiff.u16(*directory) : std::nullopt;
    if (!count)
        return std::nullopt;
    std::optional<double> resolution;
    uint32_t unit = 2;
    for (uint32_t i = 0; i < *count; ++i) {
        const size_t entry = size_t(*directory) + 2 + size_t(i) * 12;
        const auto tag = tiff.u16(entry);
        if (!tag)
            break;
        if (*tag == 282) { // XResolution, a RATIONAL stored at an offset
            const auto offset = tiff.u32(entry + 8);
            const auto numerator = offset ? tiff.u32(*offset) : std::nullopt;
            const auto denominator = offset ? tiff.u32(*offset + 4) : std::nullopt;
            if (numerator && denominator && *denominator)
                resolution = double(*numerator) / double(*denominator);
        } else if (*tag == 296) { // ResolutionUnit, a SHORT stored in place
            unit = tiff.u16(entry + 8).value_or(2);
        }
    }
    if (!resolution || unit == 1)
        return std::nullopt;
    return positive(unit == 3 ? *resolution * 2.54 : *resolution);
}

// The largest end (offset + byte count) of the strips or tiles of a TIFF directory entry pair, or
// none when the directory has neither. Values are SHORT or LONG, stored in place when four bytes
// hold them all.
std::optional<uint64_t> tiffDataEnd(const Bytes& tiff, size_t directory, uint32_t count)
{
    struct Array {
        uint32_t type = 0;
        uint32_t length = 0;
        size_t at = 0;
    };
    const auto arrayOf = [&](size_t entry) -> std::optional<Array> {
        const auto type = tiff.u16(entry + 2), length = tiff.u32(entry + 4);
        if (!type || !length || (*type != 3 && *type != 4))
            return std::nullopt;
        const uint64_t bytes = uint64_t(*length) * (*type == 3 ? 2 : 4);
        const auto offset = tiff.u32(entry + 8);
        return Array { *type, *length, bytes <= 4 ? entry + 8 : size_t(offset.value_or(0)) };
    };
    const auto element = [&](const Array& array, uint32_t i) {
        return array.type == 3 ? tiff.u16(array.at + size_t(i) * 2) : tiff.u32(array.at + size_t(i) * 4);
    };
    std::optional<Array> offsets, counts;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = directory + 2 + size_t(i) * 12;
        const auto tag = tiff.u16(entry);
        if (*tag == 273 || *tag == 324) // StripOffsets, TileOffsets
            offsets = arrayOf(entry);
        else if (*tag == 279 || *tag == 325) // StripByteCounts, TileByteCounts
            counts = arrayOf(entry);
    }
    if (!offsets || !counts)
        return std::nullopt;
    uint64_t end = 0;
    for (uint32_t i = 0; i < std::min(offsets->length, counts->length); ++i) {
        const auto offset = element(*offsets, i), bytes = element(*counts, i);
        if (!offset || !bytes)
            return std::numeric_limits<uint64_t>::max(); // the arrays themselves are cut off
        end = std::max(end, uint64_t(*offset) + *bytes);
    }
    return end;
}

// TIFF: the resolution of the first directory, and whether its strips or tiles are all there.
ImageFileFacts inspectTiff(const Bytes& anyOrder)
{
    ImageFileFacts facts { tiffResolution(anyOrder), false };
    const Bytes tiff = anyOrder.withByteOrder(anyOrder.startsWith(0, "MM"));
    const auto directory = tiff.u32(4);
    const auto count = directory ? tiff.u16(*directory) : std::nullopt;
    if (!count || tiff.size() - *directory < 2 + size_t(*count) * 12) {
        facts.cutShort = true;
        return facts;
    }
    if (const auto end = tiffDataEnd(tiff, *directory, *count))
        facts.cutShort = *end > tiff.size();
    return facts;
}

// GIF: cut short unless the data of the first picture runs to its terminating empty sub-block.
ImageFileFacts inspectGif(const Bytes& gif)
{
    ImageFileFacts facts;
    const auto skipSubBlocks = [&](size_t at) -> std::optional<size_t> {
        while (const auto length = gif.u8(at)) {
            if (*length == 0)
                return at + 1;
            at += 1 + *length;
        }
        return std::nullopt;
    };
    const auto colorTable = [](uint32_t packed) { return packed & 0x80 ? size_t(3) << ((packed & 7) + 1) : 0; };
    const auto screen = gif.u8(10);
    std::optional<size_t> at = screen ? std::optional(13 + colorTable(*screen)) : std::nullopt;
    while (at) {
        const auto introducer = gif.u8(*at);
        if (!introducer)
            break;
        if (*introducer == 0x21) { // extension: a label, then sub-blocks
            at = skipSubBlocks(*at + 2);
        } else if (*introducer == 0x2C) { // a picture: descriptor, colour table, code size, data
            const auto packed = gif.u8(*at + 9);
            at = packed ? skipSubBlocks(*at + 10 + colorTable(*packed) + 1) : std::nullopt;
            if (at && *at <= gif.size())
                return facts;
            break;
        } else {
            return facts; // the trailer or bytes that are no GIF: the reader refuses those itself
        }
    }
    facts.cutShort = true;
    return facts;
}

// The top-level boxes of an ISO base media file (HEIC, HEIF, AVIF): each must end inside the file.
// The brands of the leading ftyp box tell AV1 pictures from HEVC ones.
ImageFileFacts inspectIsoMedia(const Bytes& file)
{
    ImageFileFacts facts;
    const auto ftypSize = file.u32(0).value_or(0);
    const Bytes ftyp = file.sliced(8, ftypSize > 8 ? ftypSize - 8 : 0);
    bool avif = false;
    for (size_t at = 0; at + 4 <= ftyp.size(); at += at == 0 ? 8 : 4) // major brand, minor version, brands
        avif = avif || ftyp.startsWith(at, "avif") || ftyp.startsWith(at, "avis");
    facts.container = avif ? ImageFileFacts::Container::avif : ImageFileFacts::Container::heif;
    for (size_t at = 0; at < file.size();) {
        const auto size = file.u32(at);
        if (!size) {
            facts.cutShort = true;
            break;
        }
        uint64_t boxSize = *size;
        if (boxSize == 0) // the last box runs to the end of the file
            break;
        if (boxSize == 1) {
            const auto high = file.u32(at + 8), low = file.u32(at + 12);
            boxSize = high && low ? uint64_t(*high) << 32 | *low : 0;
        }
        if (boxSize < 8 || boxSize > file.size() - at) {
            facts.cutShort = true;
            break;
        }
        at += size_t(boxSize);
    }
    return facts;
}

bool isIsoMediaPicture(const Bytes& file)
{
    if (!file.startsWith(4, "ftyp"))
        return false;
    for (const char* brand : { "heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis" })
        if (file.startsWith(8, brand))
            return true;
    return false;
}

// JPEG: the JFIF density when it has a unit, else the Exif resolution; cut short when no
// end-of-image marker follows the first scan. Inside scan data a marker byte is always stuffed,
// so the first FF D9 there is the real end.
ImageFileFacts inspectJpeg(const Bytes& jpeg)
{
    ImageFileFacts facts;
    std::optional<double> jfif;
    std::optional<double> exif;
    size_t at = 2;
    while (true) {
        const auto marker = jpeg.u8(at + 1);
        if (jpeg.u8(at) != 0xFFu || !marker) {
            facts.cutShort = true;
            break;
        }
        if (*marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD8)) { // markers without a length
            at += 2;
            continue;
        }
        const auto length = jpeg.u16(at + 2);
        if (!length) {
            facts.cutShort = true;
            break;
        }
        const Bytes segment = jpeg.sliced(at + 4, *length - std::min<uint32_t>(*length, 2));
        if (*marker == 0xE0 && segment.startsWith(0, std::string_view("JFIF\0", 5))) {
            const auto units = segment.u8(7);
            const auto density = segment.u16(8);
            if (units && density && (*units == 1 || *units == 2))
                jfif = positive(*units == 2 ? *density * 2.54 : *density);
        } else if (*marker == 0xE1 && segment.startsWith(0, std::string_view("Exif\0\0", 6))) {
            exif = tiffResolution(segment.sliced(6, segment.size()));
        } else if (*marker == 0xDA) {
            facts.cutShort = !jpeg.contains(at + 2 + *length, "\xFF\xD9");
            break;
        }
        at += 2 + size_t(*length);
    }
    facts.horizontalDpi = jfif ? jfif : exif;
    return facts;
}

// BMP: pixels per metre from the info header (0 means none); uncompressed rows must all be there.
ImageFileFacts inspectBmp(const Bytes& bmp)
{
    ImageFileFacts facts;
    const auto pixelOffset = bmp.u32(10);
    const auto headerSize = bmp.u32(14);
    if (!pixelOffset || !headerSize || *headerSize < 40)
        return facts; // an old core header: no resolution, and Qt checks its size itself
    const auto width = bmp.u32(18), height = bmp.u32(22), bits = bmp.u16(28), compression = bmp.u32(30);
    if (const auto ppm = bmp.u32(38))
        facts.horizontalDpi = positive(int32_t(*ppm) * metresPerInch);
    if (width && height && bits && compression && (*compression == 0 || *compression == 3)) {
        const uint64_t rows = uint64_t(std::abs(int64_t(int32_t(*height))));
        const uint64_t stride = (uint64_t(int32_t(*width) < 0 ? 0 : *width) * *bits + 31) / 32 * 4;
        facts.cutShort = bmp.size() < *pixelOffset + rows * stride;
    }
    return facts;
}

}

ImageFileFacts inspectImageFile(std::span<const uint8_t> bytes)
{
    const Bytes big(bytes, true);
    const Bytes little(bytes, false);
    if (big.startsWith(0, "\x89PNG\r\n\x1a\n"))
        return inspectPng(big);
    if (big.u16(0) == 0xFFD8u)
        return inspectJpeg(big);
    if (big.startsWith(0, tiffBigEndian) || big.startsWith(0, tiffLittleEndian))
        return inspectTiff(big);
    if (little.startsWith(0, "BM"))
        return inspectBmp(little);
    if (big.startsWith(0, "GIF87a") || big.startsWith(0, "GIF89a"))
        return inspectGif(little);
    if (little.startsWith(0, "RIFF") && little.startsWith(8, "WEBP"))
        return { std::nullopt, little.size() - 8 < *little.u32(4) };
    if (isIsoMediaPicture(big))
        return inspectIsoMedia(big);
    return {};
}

}
