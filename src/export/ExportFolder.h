#pragma once
#include "model/Json.h"

#include <optional>
#include <string_view>

namespace pixoranda {

// Where an export is saved: one of the user's standard folders, or a folder of their choosing.
enum class ExportFolder { desktop, downloads, documents, pictures, other };

inline constexpr std::pair<ExportFolder, std::string_view> exportFolderNames[] = {
    { ExportFolder::desktop, "desktop" }, { ExportFolder::downloads, "downloads" },
    { ExportFolder::documents, "documents" }, { ExportFolder::pictures, "pictures" }, { ExportFolder::other, "other" },
};

std::string_view rawValue(ExportFolder folder);
std::optional<ExportFolder> exportFolderFromRawValue(std::string_view rawValue); // exactly the five

void to_json(Json& j, ExportFolder folder);
void from_json(const Json& j, ExportFolder& folder); // throws JsonError for an unknown raw value

}
