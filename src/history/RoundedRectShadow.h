#pragma once
#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace pixoranda {

// The soft shadow a rounded rectangle casts, for shapes redrawn on every frame (the history
// panel's preview). Blurring at the shape's size would cost milliseconds each time the shape
// changes, so one small tile is blurred per pixel density, and drawn in nine slices: the corners
// as they are, the edges and the middle stretched, which is exact because along a straight edge
// the blurred profile does not change.
class RoundedRectShadow final {
public:
    // `blur` is the blur radius in points; the Gaussian's standard deviation is half of it.
    RoundedRectShadow(qreal cornerRadius, qreal blur, QColor color);

    // Paints the shadow of the rounded rectangle `rect` (painter points, no rotation) with no offset.
    // Without `fillsMiddle` the part that an opaque shape covers anyway is left out.
    void paint(QPainter& painter, const QRectF& rect, bool fillsMiddle = true);

    // The blurred tile of the current pixel density, for tests.
    const QImage& tile() const { return m_tile; }

private:
    void makeTile(qreal devicePixelRatio);

    qreal m_cornerRadius;
    qreal m_blur;
    QColor m_color;
    QImage m_tile;
    int m_reach = 0;  // device pixels the blur spreads outwards
    int m_corner = 0; // device pixels of a corner slice
};

}
