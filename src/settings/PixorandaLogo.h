#pragma once
#include <QWidget>

class QPainter;
class QRectF;

namespace pixoranda {

// The product logo drawn as vector shapes: a dark rounded tile, a small yellow square and a white
// pointer, designed in a 200-unit square and scaled to any size. Pure picture: screen readers
// skip it.
class PixorandaLogo final : public QWidget {
    Q_OBJECT
public:
    explicit PixorandaLogo(double size, QWidget* parent = nullptr);

    double logoSize() const { return m_size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
};

// Draws the logo into `square` (its width sets the scale); nothing for an empty square.
void paintPixorandaLogo(QPainter& painter, const QRectF& square);

}
