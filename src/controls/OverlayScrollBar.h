#pragma once
#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

class QScrollBar;

namespace pixoranda {

// A thin scroller drawn over the trailing edge of a scrolling list, as desktop sidebars show them.
// It follows a scroll area's own vertical scroll bar, kept hidden, and takes no width from the
// list: content that grows past the viewport keeps its width and lays out nothing again. It shows
// only while there is something to scroll; dragging the thumb scrolls, a click beside it pages, the
// wheel scrolls as over the list.
class OverlayScrollBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int thickness = 10;

    OverlayScrollBar(QScrollBar& bar, QWidget* parent);
    // Where the thumb is drawn, in the widget's coordinates.
    QRectF thumb() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void follow();
    double valuePerPixel() const;

    QScrollBar& m_bar;
    bool m_hovered = false;
    struct Drag {
        double startY;
        int startValue;
    };
    std::optional<Drag> m_drag;
    QImage m_thumb;
    QColor m_thumbColour;
};

}
