#pragma once
#include <QString>
#include <optional>
#include <vector>

namespace pixoranda {

// Where the desktop's own screenshot tool saves, as that tool's settings say (read, never written),
// for the first desktop named in XDG_CURRENT_DESKTOP: KDE's Spectacle (spectaclerc), Xfce's
// screenshooter, and otherwise GNOME Shell's Pictures/Screenshots. A setting that names no existing
// folder counts as unset.
struct ScreenshotFolderSetting {
    QString folder;                    // resolved; may not exist yet
    std::optional<QString> namePrefix; // a custom file-name prefix the tool was set to
    // The settings files that can move the folder: the tool's own and user-dirs.dirs.
    std::vector<QString> watchedFiles;

    bool operator==(const ScreenshotFolderSetting&) const = default;
};

ScreenshotFolderSetting readScreenshotFolderSetting();

// The real path (links, "." and ".." resolved) without trailing "/"; a path that does not exist is
// only cleaned up textually.
QString resolvePath(const QString& path);

}
