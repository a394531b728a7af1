/*
 * A button that shows a colour and edits it in a separate, non-modal dialog. A click opens the
 * dialog or brings the open one forward. A valid colour picked there is stored, painted and
 * reported at once through `colorPicked`, while `showColor` sets the colour from outside and
 * reports nothing.
 */
#include "inspector/ColorDialogWell.h"

#include "model/QtConversions.h"

#include <QColorDialog>
#include <QPainter>

namespace pixoranda {

ColorDialogWell::ColorDialogWell(const QString& name, const Color& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setAccessibleName(name);
    setToolTip(name);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &ColorDialogWell::openDialog);
}

// The dialog belongs to the outermost window, so it could outlive the well if it were not closed
// here.
ColorDialogWell::~ColorDialogWell() { closeDialog(); }

void ColorDialogWell::showColor(const Color& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ColorDialogWell::closeDialog()
{
    if (m_dialog)
        m_dialog->close();
}

void ColorDialogWell::openDialog()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    // Parented to the outermost window (the editor's, not a popover the well sits in), so that
    // nothing done to the popover's own window takes the dialog with it.
    QWidget* owner = window();
    while (owner->parentWidget())
        owner = owner->parentWidget()->window();
    auto* dialog = new QColorDialog(toQt(m_color), owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(accessibleName());
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setOption(QColorDialog::NoButtons, true);
    // A desktop's own colour chooser reports its colour only when it closes, not while picking.
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    dialog->setModal(false);
    // Connected after the dialog got its starting colour, so that one is not reported as picked.
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& picked) {
        if (!picked.isValid())
            return;
        const Color color = fromQt(picked.toRgb()).withAlpha(1);
        m_color = color;
        update();
        emit colorPicked(color);
    });
    connect(dialog, &QObject::destroyed, this, &ColorDialogWell::dialogClosed);
    m_dialog = dialog;
    // Sent before `show`, so a listener can change its own window before the dialog appears.
    emit dialogOpening();
    dialog->show();
}

void ColorDialogWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in puts the outline, 1 wide, on whole pixels: with a width of 30 it runs from
    // 0.5 to 29.5.
    const QRectF well = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(well, 5, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQt(m_color.withAlpha(1)));
    painter.drawRoundedRect(well.adjusted(3, 3, -3, -3), 3, 3);
}

}
