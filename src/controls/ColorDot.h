#pragma once
// The round colour swatches of the palette rows: a filled circle with a white ring around it and,
// when chosen, a ring of its own colour outside that; a custom colour's dot has a thin border instead
// of the chosen ring. Painting functions and one button that shows a palette dot.
#include "model/AnnotationColor.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointF>

class QPainter;

namespace pixoranda {

namespace ColorDot {

// How far the rings reach outside the circle.
inline constexpr double ringReach = 4;

// A palette colour as a dot shows it (sky as the system blue).
QColor fill(AnnotationColor color);
void paint(QPainter& painter, QPointF centre, double diameter, AnnotationColor color, bool selected);

}

namespace CustomColorDot {

void paint(QPainter& painter, QPointF centre, double diameter, const QColor& color);

}

// A palette colour to click: the dot centred in the button. Checkable, checked while selected.
class ColorDotButton final : public QAbstractButton {
    Q_OBJECT
public:
    ColorDotButton(AnnotationColor color, double diameter, QWidget* parent = nullptr);

    AnnotationColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AnnotationColor m_color;
    double m_diameter;
};

}
