/*
 * Runs the blocking folder dialog and turns its outcome into a path or nothing.
 */
#include "inspector/ExportFolderChooser.h"

#include <QFileDialog>

namespace pixoranda {

std::optional<QString> ExportFolderChooser::chooseFolder(QWidget* window, const QString& start)
{
    QFileDialog dialog(window, QString(), start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with no entry or an empty path counts as cancelled, so callers never
    // receive an empty folder.
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return std::nullopt;
    return chosen.front();
}

ExportFolderChooser& ExportFolderChooser::shared()
{
    // Built on the first call and kept until the program ends.
    static ExportFolderChooser chooser;
    return chooser;
}

}
