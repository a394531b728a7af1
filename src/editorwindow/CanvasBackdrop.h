#pragma once
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <vector>

class QPainter;

namespace pixoranda {

// The dotted grey behind the screenshot canvas: a light fill with a 2-point dot every 18 points,
// the first centred 9 points in from the top-left corner.
class CanvasBackdrop final : public QWidget {
    Q_OBJECT
public:
    explicit CanvasBackdrop(QWidget* parent = nullptr);

    static QColor fillColor();
    static QColor dotColor();
    // The centres of the dots of an area: those less than its width and height; none when either
    // is 9 points or less.
    static std::vector<QPointF> dotCentres(QSizeF area);
    // Paints the part `dirty` of a backdrop of `size` points through the painter.
    static void paint(QPainter& painter, const QRect& dirty, QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}
