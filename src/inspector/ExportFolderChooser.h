#pragma once
#include <QString>
#include <optional>

class QWidget;

namespace pixoranda {

// Asks the user for the folder an export goes to ("Other…" of the sheet's folder menu). The real
// one is the desktop's folder dialog; tests answer in its place.
class ExportFolderChooser {
public:
    virtual ~ExportFolderChooser() = default;
    // A modal folder dialog over `window`, starting in `start`, whose confirm button reads
    // "Choose"; none when it is cancelled or gives no folder.
    virtual std::optional<QString> chooseFolder(QWidget* window, const QString& start);

    static ExportFolderChooser& shared();
};

}
