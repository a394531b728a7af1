#pragma once
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace pixoranda {

// A small floating panel attached to a control: a rounded light card with an arrow pointing at the
// middle of the control's bottom edge (or its top edge when there is no room below). A click
// outside it or Escape closes it, as with any popup. It holds one content widget.
class Popover final : public QWidget {
    Q_OBJECT
public:
    static constexpr int arrowHeight = 8;
    static constexpr int cornerRadius = 10;

    // Parented to the anchor, so it goes with it and takes over its palette and font.
    Popover(QWidget* content, QWidget& anchor);

    QWidget* content() const { return m_content; }
    bool pointsUp() const { return m_pointsUp; }
    // Places the popover at its anchor and shows it.
    void present();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPainterPath outline() const;

    QWidget* m_content;
    QPointer<QWidget> m_anchor;
    bool m_translucent = false;
    bool m_pointsUp = true; // the arrow at the top: the popover lies below the anchor
    int m_arrowX = 0;
};

}
