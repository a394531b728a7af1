#pragma once
#include "model/Json.h"
#include "platform/DesktopApplication.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>
#include <string>

namespace pixoranda {

// The assistant's extension that connects it to this application: a bundle "Pixoranda.mcpb" (a zip
// of the manifest, a launcher script that runs this executable with "--mcp", and the icon), and
// the way to hand it to the assistant. Nothing here keeps state between calls.

// The launcher script: runs $PIXORANDA_APP when set, else `appPath`, else the first "pixoranda" on
// the user's PATH, each only when it is an executable file. Refused (with a sentence) for a path
// that cannot be written into a script line: one holding a line break or a NUL.
std::expected<QByteArray, QString> extensionLauncherScript(const QString& appPath);

// The manifest; "icon" is named only when the bundle holds the icon file.
Json extensionManifest(bool withIcon);
// One {"name", "description": the short title} per tool, in catalogue order.
Json extensionToolList();
// The application's version, or "0.1.0" when the build has none.
std::string extensionVersion(const char* applicationVersion);
std::string extensionVersion();

// This executable's path, also without an application object (the "--make-mcpb" mode). The
// manual configuration text is the settings' claudeDesktopConfigJSON.
QString mcpExecutablePath();
// The 256 × 256 icon the bundle carries; empty when none could be drawn.
QByteArray extensionIconPNG();

// Writes the bundle into the folder (made when missing), replacing an older one at once; returns
// its path, or a sentence saying what failed. Nothing temporary is left behind either way.
std::expected<QString, QString> buildClaudeExtension(const QString& folderPath);

// The desktop-entry ids under which the desktop assistant is looked for, in order. No official
// build for this desktop is known, so the names its community packages use are tried as well.
const QStringList& claudeDesktopIds();
// The assistant's installed entry, if any, for this user or system-wide.
std::optional<DesktopApplication> findClaudeDesktop();
bool isClaudeDesktopInstalled();
// Hands a built bundle to the assistant: its entry started with the bundle as its file (never
// through a shell), else, without an entry that takes files, the bundle shown in the file manager.
std::expected<void, QString> handClaudeExtension(const QString& bundlePath, const std::optional<DesktopApplication>& claude);
// Builds the bundle in the cache folder and hands it to the assistant. GUI thread.
std::expected<void, QString> installClaudeExtension();

}
