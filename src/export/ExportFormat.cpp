/*
 * Answers what each export format is called, offers and needs, and whether it can be written here.
 * The fixed facts come from one table indexed by the enum value, while the answer on writing may
 * depend on an encoder probe whose result is kept for the life of the process. The set of writable
 * types is built by asking that same question of each format, so the two agree.
 */
#include "export/ExportFormat.h"

#include "export/AvifEncoder.h"
#include "export/HeicEncoder.h"
#include "export/QtImageEncoder.h"

#include <algorithm>
#include <iterator>

namespace pixoranda {

namespace {

struct FormatTraits {
    std::string_view extension;
    // None marks a format that isWritable accepts without a probe and that writableImageTypes
    // leaves out.
    std::optional<std::string_view> imageIOType;
    const char* note;
    const char* help;
    bool transparency;
    bool quality;
};

const FormatTraits& traits(ExportFormat format)
{
    // The rows must stand in the order of the enum, since the value itself is the index: tiff is 6
    // and reads the seventh row. A format added or moved in the enum needs the same change here,
    // or formats would answer with each other's traits.
    static constexpr FormatTraits table[] = {
        { "png", "public.png", "best for UI", "Lossless, crisp", true, false },
        { "jpg", "public.jpeg", "no transparency", "Best for photos", false, true },
        { "heic", "public.heic", "Apple devices", "Smallest size", true, true },
        { "webp", "org.webmproject.webp", "web friendly", "Small, for web", true, true },
        { "avif", "public.avif", "modern browsers", "Newest for web", true, true },
        { "gif", "com.compuserve.gif", "limited colours", "256 colours", true, false },
        { "tiff", "public.tiff", "large file", "Print, archive", true, false },
        { "pdf", std::nullopt, "one page", "Documents", false, false },
        { "svg", std::nullopt, "annotations stay vector", "Vector shapes", true, false },
        { "bmp", "com.microsoft.bmp", "very large file", "Uncompressed", false, false },
    };
    return table[static_cast<int>(format)];
}

// Whether the encoder of a format with an image type is at hand. Asking loads the encoder's library
// (libheif, libavif, Qt's image plugins), so each is asked only when its own format is first asked
// about: an editor that opens on PNG loads none of them.
bool probeWritable(ExportFormat format)
{
    switch (format) {
    case ExportFormat::jpeg: {
        // A static local is initialised once, when control first reaches it, and other threads
        // wait for that to finish. One variable per case is what keeps the probes apart; a shared
        // table of answers would run them all together.
        static const bool writable = QtImageEncoder::available(ExportFormat::jpeg);
        return writable;
    }
    case ExportFormat::heic: {
        static const bool writable = HeicEncoder::available();
        return writable;
    }
    case ExportFormat::avif: {
        static const bool writable = AvifEncoder::available();
        return writable;
    }
    default:
        // PNG, WebP, GIF, TIFF and BMP are written by the program itself or libraries linked into it.
        return true;
    }
}

}

std::string_view rawValue(ExportFormat format) { return enumName<ExportFormat>(exportFormatNames, format); }

std::optional<ExportFormat> exportFormatFromRawValue(std::string_view rawValue)
{
    return enumFromName<ExportFormat>(exportFormatNames, rawValue);
}

QString fileExtension(ExportFormat format)
{
    const std::string_view extension = traits(format).extension;
    return QString::fromLatin1(extension.data(), qsizetype(extension.size()));
}

std::optional<std::string_view> imageIOType(ExportFormat format) { return traits(format).imageIOType; }
QString note(ExportFormat format) { return QString::fromUtf8(traits(format).note); }
QString help(ExportFormat format) { return QString::fromUtf8(traits(format).help); }
bool supportsTransparency(ExportFormat format) { return traits(format).transparency; }
bool usesQuality(ExportFormat format) { return traits(format).quality; }

const std::set<std::string_view>& writableImageTypes()
{
    // Building the set probes JPEG, HEIC and AVIF together, so a question about one format is
    // cheaper through isWritable. The views point at string literals in the traits table and stay
    // valid. With every encoder present the set holds eight types; without AVIF, seven.
    static const std::set<std::string_view> types = [] {
        std::set<std::string_view> writable;
        for (const auto& [format, name] : exportFormatNames)
            if (const std::optional<std::string_view> type = imageIOType(format); type && isWritable(format))
                writable.insert(*type);
        return writable;
    }();
    return types;
}

bool isWritable(ExportFormat format)
{
    // The order matters: a format without an image type is settled before any probe.
    return !imageIOType(format) || probeWritable(format);
}

void to_json(Json& j, ExportFormat format) { j = rawValue(format); }

void from_json(const Json& j, ExportFormat& format)
{
    format = enumFromJson<ExportFormat>(exportFormatNames, j, "format");
}

}
