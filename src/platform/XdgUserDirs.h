#pragma once
#include <QString>
#include <string_view>

namespace pixoranda {

// The user's named folders (Desktop, Downloads, …) as the desktop's user-dirs settings name them,
// read the way xdg-user-dir reads them: lines XDG_<TYPE>_DIR="$HOME/…" or XDG_<TYPE>_DIR="/…" in
// $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config/user-dirs.dirs), shell backslash escapes undone.
// Read on every call, so a changed setting counts at once.
namespace XdgUserDirs {

// The folder of a type ("DESKTOP", "DOWNLOAD", "DOCUMENTS", "PICTURES", …). Without a usable line
// the desktop falls back to ~/Desktop and every other type to the home folder itself.
QString lookup(std::string_view type);

// $XDG_CONFIG_HOME, else ~/.config: where desktop tools keep their settings files.
QString configHome();
// The user-dirs.dirs file that lookup reads.
QString settingsFile();

}

}
