#pragma once
#include <QString>
#include <optional>

namespace pixoranda {

// The per-user folders of the application, from the XDG base-directory variables with their
// home-relative fallbacks. Each call creates its folder (mode 0700) when it is missing, so callers
// can write into the result at once. Tests point the XDG variables at a temporary folder.
namespace Paths {

QString dataFolder();   // $XDG_DATA_HOME/Pixoranda: history, socket, call log
QString cacheFolder();  // $XDG_CACHE_HOME/Pixoranda: picture layers, extension bundle
QString stateFolder();  // $XDG_STATE_HOME/Pixoranda: logs
QString configFolder(); // $XDG_CONFIG_HOME/Pixoranda: preferences

// The folder, created with mode 0700 when missing; returns the path either way.
QString ensureFolder(const QString& path);

// Creates the folder and its missing parents (the folder itself mode 0700) and checks that files
// can be made in it. The system's reason when not ("Not a directory", "Read-only file system").
std::optional<QString> makeWritableFolder(const QString& path);

}

}
