/*
 * Converts a save folder to and from its raw value, in text and in JSON, all through one name
 * table, so both directions stay in step.
 */
#include "export/ExportFolder.h"

namespace pixoranda {

std::string_view rawValue(ExportFolder folder) { return enumName<ExportFolder>(exportFolderNames, folder); }

std::optional<ExportFolder> exportFolderFromRawValue(std::string_view rawValue)
{
    return enumFromName<ExportFolder>(exportFolderNames, rawValue);
}

void to_json(Json& j, ExportFolder folder) { j = rawValue(folder); }

void from_json(const Json& j, ExportFolder& folder)
{
    folder = enumFromJson<ExportFolder>(exportFolderNames, j, "folder");
}

}
