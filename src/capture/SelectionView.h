#pragma once
#include "model/Geometry.h"

#include <QCursor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

namespace pixoranda {

// One screen's window of the area selector. It tracks the pointer and, after a press inside it, the
// drag, clamped to its own bounds, and reports the selection in its own coordinates (points, from
// its top-left corner) or nothing to cancel. With a frozen screen picture it paints that picture,
// dimmed; otherwise it is translucent and the compositor shows the live screen under it.
class SelectionView final : public QWidget {
    Q_OBJECT
public:
    SelectionView(QScreen* screen, QImage frozen);

    std::function<void(std::optional<Rect>)> onFinish;
    // Every mouse event this window receives goes here; the selector routes it (see below).
    std::function<void(QMouseEvent*)> onMouseEvent;

    std::optional<Point> pointer() const { return m_pointer; }
    void setPointer(std::optional<Point> pointer);
    bool isDragging() const { return m_start.has_value(); }

    // The pointer and drag events of every overlay window arrive at whichever window holds the
    // grab; the selector hands each to the view under the pointer (or the one being dragged in)
    // in that view's coordinates.
    void pointerMoved(QPointF local);
    void pointerLeft();
    void pressed(QPointF local);
    void dragged(QPointF local);
    void released(QPointF local);
    void cancelled();

    // Stops drawing anything but, where `marker` is given, one opaque white point there (view
    // coordinates): a see-through overlay then shows the screen exactly as it is beneath, and the
    // marker tells a reader of the screen that the compositor has presented this frame.
    void showScreenBeneath(std::optional<QPoint> marker);

    // The process-wide crosshair of the selection.
    static const QCursor& selectionCursor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Point clampedPoint(QPointF local) const;
    void drawLabel(class QPainter& painter, const QString& text, const Rect& anchor, double gap) const;

    QImage m_frozen;
    std::optional<Point> m_pointer;
    std::optional<Point> m_start;
    std::optional<Point> m_current;
    bool m_showsScreenBeneath = false;
    std::optional<QPoint> m_marker;
};

}
