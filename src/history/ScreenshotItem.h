#pragma once
#include "model/Json.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace pixoranda {

// One screenshot of the history: a picture file in the history folder and what the library knows
// of it. Identified by the SHA-256 of the bytes as imported; also the element of "index.json",
// under keys equal to the field names.
struct ScreenshotItem {
    enum class Source { screenshotFolder, pixoranda };
    static constexpr std::array<std::pair<Source, std::string_view>, 2> sourceNames { {
        { Source::screenshotFolder, "screenshotFolder" }, { Source::pixoranda, "pixoranda" },
    } };

    QString file;   // a plain name inside the history folder
    QString sha256; // 64 lower-case hexadecimal digits
    Source source = Source::pixoranda;
    QDateTime date {}; // the moment of import
    std::optional<QString> originalName {};
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::optional<std::int64_t> bytes {}; // byte count written at import; older entries may lack it

    QString shortHash() const { return sha256.left(12); }
    bool operator==(const ScreenshotItem&) const = default;
};

std::string_view rawValue(ScreenshotItem::Source source);
// "Screenshot folder" or "Pixoranda", for log lines and the panel's caption.
QString label(ScreenshotItem::Source source);

// Whether a name can only mean a file directly inside the history folder: not empty, no "/", no
// NUL, no leading ".", so that neither "..", a hidden file nor a path elsewhere gets through.
bool isPlainFileName(const QString& name);

// The index form: dates in UTC to the whole second, optionals left out when absent.
void to_json(Json& j, const ScreenshotItem& item);
// Reads an index element, which is outside input: every required key of the right type, a plain
// file name, a well-formed hash, a date with or without offset and fraction, a non-negative byte
// count. Throws JsonError naming what is wrong.
void from_json(const Json& j, ScreenshotItem& item);

}

template <>
struct std::hash<pixoranda::ScreenshotItem> {
    size_t operator()(const pixoranda::ScreenshotItem& item) const noexcept;
};
