#pragma once
#include <QIcon>
#include <QString>
#include <QStringList>
#include <optional>

namespace pixoranda {

// An installed application found by its desktop entry in the XDG data folders.
// Launching goes through the entry's own Exec line with its field codes filled in, never a shell.
struct DesktopApplication {
    QString desktopId;     // "claude-desktop.desktop"
    QString iconName;      // the entry's Icon=, a theme name or a file path
    QString name;
    bool acceptsFiles = false; // the Exec line has a field code for files or URLs

    // The first of these ids that names an installed, visible entry, read afresh from the entries of
    // $XDG_DATA_HOME and $XDG_DATA_DIRS, where an entry of the user hides the system's.
    static std::optional<DesktopApplication> find(const QStringList& desktopIds);

    QIcon icon() const;
    // Starts (or activates) the application, handing it the files; false when it cannot start, or
    // when files are given and the entry takes none.
    bool launch(const QStringList& files = {}) const;
};

}
