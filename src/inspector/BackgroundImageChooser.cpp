/*
 * Asks for a picture through the desktop's open dialog and turns its empty answer into no value.
 */
#include "inspector/BackgroundImageChooser.h"

#include "platform/DesktopDialogs.h"

#include <QFileDialog>

namespace pixoranda {

std::optional<QString> BackgroundImageChooser::choosePicture(QWidget* window)
{
    const QString path = QFileDialog::getOpenFileName(window, QStringLiteral("Choose a background picture"),
        DesktopDialogs::openDialogFolder(), DesktopDialogs::imageFileFilter());
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

BackgroundImageChooser& BackgroundImageChooser::shared()
{
    // Made at the first call and kept until the program ends, so callers may hold its address.
    static BackgroundImageChooser chooser;
    return chooser;
}

}
