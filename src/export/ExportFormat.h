#pragma once
#include "model/Json.h"

#include <QString>
#include <optional>
#include <set>
#include <string_view>

namespace pixoranda {

// The ten file formats an export can be written in, in the order the export sheet lists them.
// Each case carries a small table: its file name extension, its image type identifier (absent for
// the two formats the system writes with its own code), the note and help texts of the sheet, and
// whether it keeps transparency or takes a lossy quality.
enum class ExportFormat { png, jpeg, heic, webp, avif, gif, tiff, pdf, svg, bmp };

inline constexpr std::pair<ExportFormat, std::string_view> exportFormatNames[] = {
    { ExportFormat::png, "png" }, { ExportFormat::jpeg, "jpeg" }, { ExportFormat::heic, "heic" },
    { ExportFormat::webp, "webp" }, { ExportFormat::avif, "avif" }, { ExportFormat::gif, "gif" },
    { ExportFormat::tiff, "tiff" }, { ExportFormat::pdf, "pdf" }, { ExportFormat::svg, "svg" },
    { ExportFormat::bmp, "bmp" },
};

std::string_view rawValue(ExportFormat format);
// Exactly the ten raw values, case-sensitive; the agent server reads its "format" argument so.
std::optional<ExportFormat> exportFormatFromRawValue(std::string_view rawValue);

QString fileExtension(ExportFormat format); // "jpg" for jpeg, the raw value for the others
std::optional<std::string_view> imageIOType(ExportFormat format); // "public.png", …; none for pdf, svg
QString note(ExportFormat format);
QString help(ExportFormat format);
bool supportsTransparency(ExportFormat format);
bool usesQuality(ExportFormat format);

// The image type identifiers this system can encode, probed once on first use (the HEIC and AVIF
// encoders live in libheif's and libavif's plugins, which a system may lack). A raster format is
// writable when its type is in the set; pdf and svg have no type and are always written by our own
// code. isWritable probes the one format asked about, once, so asking about PNG loads no encoder.
// Safe to call from any thread.
const std::set<std::string_view>& writableImageTypes();
bool isWritable(ExportFormat format);

void to_json(Json& j, ExportFormat format);
void from_json(const Json& j, ExportFormat& format); // throws JsonError for an unknown raw value

}
