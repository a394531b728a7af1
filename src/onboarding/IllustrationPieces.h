#pragma once
#include "platform/IdleCaches.h"
#include "settings/BrandDrawing.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class QPainter;

namespace pixoranda {

// The pieces the onboarding pictures are drawn from. Each is a plain value with the size it takes
// and a paint at a top-left corner, in the scene's points; none keeps state.

// The eased step of the pictures: t = (p − start) / length clamped to [0, 1], then t²(3 − 2t). It
// rises smoothly from 0 to 1 while the phase p crosses [start, start + length].
double easedStep(double phase, double start, double length);

// Everything `shape` with `shadow` paints: the shape and its blurred, offset shadow.
QRectF paintedArea(const QRectF& shape, const BoxShadow& shadow);

// A dark arrow pointer with a white rim and a soft shadow, pointing to the upper left.
struct Pointer {
    double size; // width; the height is 30/24 of it
    QSizeF frame() const { return { size, size * 30 / 24 }; }
    void paint(QPainter& painter, QPointF topLeft) const;
    // Everything paint draws, its shadow included.
    QRectF reach(QPointF topLeft) const;
};

// A number on a blue disc with a white ring, 22 points across.
struct StepBadge {
    int number;
    static QSizeF frame() { return { 22, 22 }; }
    void paint(QPainter& painter, QPointF topLeft) const;
    static QRectF reach(QPointF topLeft);
};

// A rounded line standing in for text.
struct Bar {
    std::optional<double> width; // none: the width the container offers
    double height;
    QColor color;
    QSizeF frame(double offeredWidth) const { return { width.value_or(offeredWidth), height }; }
    void paint(QPainter& painter, QPointF topLeft, double offeredWidth) const;
};

// The three coloured window buttons of a title bar (picture content, not our windows' buttons).
struct TrafficDots {
    double size; // one dot's diameter
    double spacing() const { return 0.66 * size; }
    QSizeF frame() const { return { 3 * size + 2 * spacing(), size }; }
    void paint(QPainter& painter, QPointF topLeft) const;
};

// The white card with its two soft shadows that the pictures' windows sit on.
struct ObCard {
    double radius;
    void paint(QPainter& painter, const QRectF& rect) const;
};

// A keyboard key: its text on a light rounded square, at least 18 points wide and tall.
struct KeyCap {
    QString key;
    QSizeF frame() const;
    void paint(QPainter& painter, QPointF topLeft, const QColor& ink) const;
};

// Text of the pictures in one font, measured as it is drawn.
double textWidth(const QString& text, const QFont& font);
void drawText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
    Qt::Alignment alignment = Qt::AlignCenter);

// The parts of a picture that never move, drawn once per scale into an image and then copied: the
// cards' shadows would cost far more than a frame if drawn anew each time. Emptied with the other
// idle caches once no window shows.
class CachedLayer final {
public:
    // Draws `draw` (in the painter's coordinates, within `area`) through the cache.
    void paint(QPainter& painter, const QRectF& area, const std::function<void(QPainter&)>& draw);
    void clear() { m_image = {}; }

private:
    QImage m_image;
    double m_scale = 0;
    QRectF m_area;
    IdleCaches::Registration m_idle { [this] { clear(); } };
};

}
