#pragma once
#include <QString>
#include <expected>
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

// The user's home: HOME when it holds an absolute path, else the account's home in the password
// database, as the desktop's own libraries do (a process started without HOME must not take "/").
QString homeFolder();
// The application's folder in the user's private runtime folder (RuntimeFolder), created with
// mode 0700 (the /tmp fallback with it); why there is none, as a sentence, when there is not.
std::expected<QString, QString> runtimeFolder();
// Where the running copy's sockets are: the data folder when files can be made in it, else the
// application's runtime folder; why neither can hold them, as a sentence, when so. The application
// and the helpers that look for it decide the same way.
std::expected<QString, QString> socketFolder();

// The folder, created with mode 0700 when missing; returns the path either way.
QString ensureFolder(const QString& path);

// Creates the folder and its missing parents (the folder itself mode 0700) and checks that files
// can be made in it. The system's reason when not ("Not a directory", "Read-only file system").
std::optional<QString> makeWritableFolder(const QString& path);
// Whether a small file can be written into an existing folder: a full file system lets access()
// and an empty file through, but not the file's first bytes. The system's reason when not.
std::optional<QString> writeProblem(const QString& folder);

}

}
