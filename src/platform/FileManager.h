#pragma once
#include <QString>

namespace pixoranda {

// Shows a file or folder selected in its parent folder, in the desktop's file manager. Asks the
// file manager over the session bus (org.freedesktop.FileManager1.ShowItems); without one that
// answers, opens the parent folder instead. Returns at once; GUI thread.
void revealInFileManager(const QString& path);

}
