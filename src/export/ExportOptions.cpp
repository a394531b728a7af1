/*
 * Stores the export choices as JSON under one preference key, reads them back, and resolves the
 * chosen folder to a path. Loading goes through the strict JSON reader and turns its errors into
 * defaults, so callers of load need not handle a damaged entry.
 */
#include "export/ExportOptions.h"

#include "platform/XdgUserDirs.h"
#include "platform/Preferences.h"

#include <QDir>
#include <cmath>

namespace pixoranda {

namespace {

const QString preferenceKey = QStringLiteral("exportOptions");

}

void to_json(Json& j, const ExportOptions& options)
{
    j = Json {
        { "format", options.format },
        { "retina", options.retina },
        { "quality", options.quality },
        { "keepTransparency", options.keepTransparency },
        { "folder", options.folder },
    };
    putOptional(j, "otherFolderPath", options.otherFolderPath);
}

void from_json(const Json& j, ExportOptions& options)
{
    // Filled apart and moved over at the end, so a field that throws midway leaves the caller's
    // options as they were.
    ExportOptions read;
    read.format = enumFromJson<ExportFormat>(exportFormatNames, requiredField<Json>(j, "format"), "format");
    read.retina = requiredField<bool>(j, "retina");
    read.quality = requiredField<double>(j, "quality");
    read.keepTransparency = requiredField<bool>(j, "keepTransparency");
    read.folder = enumFromJson<ExportFolder>(exportFolderNames, requiredField<Json>(j, "folder"), "folder");
    read.otherFolderPath = optionalField<QString>(j, "otherFolderPath");
    options = std::move(read);
}

ExportOptions ExportOptions::load(const Preferences& defaults)
{
    ExportOptions options;
    if (const std::optional<Json> stored = defaults.jsonValue(preferenceKey)) {
        try {
            options = stored->get<ExportOptions>();
        } catch (const JsonError&) {
            options = ExportOptions();
        }
    }
    // Only the loaded copy changes; the stored format stays until the next save. PNG needs no
    // probed encoder, so it is always a valid fallback.
    if (!isWritable(options.format))
        options.format = ExportFormat::png;
    return options;
}

void ExportOptions::save(Preferences& defaults) const
{
    // JSON has no form for NaN or infinity: such options are not stored at all.
    if (!std::isfinite(quality)) {
        // Removing the key also clears an earlier entry, so the next load gives defaults and not
        // outdated choices.
        defaults.remove(preferenceKey);
        return;
    }
    defaults.setJson(preferenceKey, Json(*this));
}

std::optional<QString> ExportOptions::folderURL() const
{
    switch (folder) {
    case ExportFolder::desktop:
        return XdgUserDirs::lookup("DESKTOP");
    case ExportFolder::downloads:
        // The XDG key is singular, unlike the enum's name.
        return XdgUserDirs::lookup("DOWNLOAD");
    case ExportFolder::documents:
        return XdgUserDirs::lookup("DOCUMENTS");
    case ExportFolder::pictures:
        return XdgUserDirs::lookup("PICTURES");
    case ExportFolder::other:
        if (!otherFolderPath || otherFolderPath->isEmpty())
            return std::nullopt;
        // A relative path is resolved against the process's current directory.
        return QDir(*otherFolderPath).absolutePath();
    }
    return std::nullopt;
}

}
