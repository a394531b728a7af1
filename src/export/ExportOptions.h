#pragma once
#include "export/ExportFolder.h"
#include "export/ExportFormat.h"
#include "model/Json.h"

#include <QString>
#include <optional>

namespace pixoranda {

class Preferences;

// The user's remembered export choices, kept under the preference "exportOptions" as one JSON
// object. The editor loads them when it opens and whenever the export sheet opens, and saves them
// when the user saves a file; the agent server passes options of its own and never stores them.
struct ExportOptions {
    ExportFormat format = ExportFormat::png;
    bool retina = true; // keep the capture's full pixel density
    double quality = 85; // percent, for the lossy formats
    bool keepTransparency = true;
    ExportFolder folder = ExportFolder::desktop;
    std::optional<QString> otherFolderPath; // the folder used when `folder` is other

    bool operator==(const ExportOptions&) const = default;

    // The stored options, or the defaults when nothing readable is stored; a stored format this
    // system cannot write becomes png.
    static ExportOptions load(const Preferences& defaults);
    // Options that cannot be encoded (a quality that is not a finite number) remove the key.
    void save(Preferences& defaults) const;

    // The absolute path of the chosen folder: the user's Desktop, Downloads, Documents or Pictures
    // folder from the XDG user-dirs settings, or `otherFolderPath` for other (none when it is
    // absent or empty).
    std::optional<QString> folderURL() const;
};

// Every key but "otherFolderPath" is required; a missing key, a wrong type or an unknown raw value
// throws JsonError.
void to_json(Json& j, const ExportOptions& options);
void from_json(const Json& j, ExportOptions& options);

}
