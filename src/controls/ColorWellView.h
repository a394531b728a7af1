#pragma once
#include "model/Color.h"

#include <QAbstractButton>
#include <QPointer>

namespace pixoranda {

class ColorGridPicker;
class Popover;

// A capsule swatch of a colour that opens the colour grid in a popover. It knows nothing of what
// the colour is for: each colour chosen in the grid is reported by `colorChosen`, and the popover
// stays open so that several can be tried in a row. The caller sets the colour shown. The caller
// gives the well its size.
class ColorWellView final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorWellView(const Color& color, QWidget* parent = nullptr);

    Color color() const { return m_color; }
    void setColor(const Color& color);
    // The open popover's picker; none while closed.
    ColorGridPicker* picker() const;

signals:
    void colorChosen(const Color& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void togglePopover();

    Color m_color;
    QPointer<Popover> m_popover;
};

}
