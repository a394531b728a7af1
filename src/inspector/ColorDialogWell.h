#pragma once
#include "model/Color.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QPointer>

namespace pixoranda {

// A colour well without opacity: a rounded swatch of its colour that opens the desktop's colour
// dialog, non-modal over the window, and reports every colour the dialog shows while the user
// picks (`colorPicked`), as a colour panel does. The dialog closes with the well.
class ColorDialogWell final : public QAbstractButton {
    Q_OBJECT
public:
    ColorDialogWell(const QString& name, const Color& color, QWidget* parent = nullptr);
    ~ColorDialogWell() override;

    const Color& color() const { return m_color; }
    // Shows a colour without reporting it.
    void showColor(const Color& color);
    // The open dialog; none while closed.
    QColorDialog* dialog() const { return m_dialog; }
    void closeDialog();
    QSize sizeHint() const override { return QSize(44, 24); }

signals:
    void colorPicked(const Color& color);
    // Before the dialog shows: a popup around the well would close as another window appears.
    void dialogOpening();
    void dialogClosed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openDialog();

    Color m_color;
    QPointer<QColorDialog> m_dialog;
};

}
