#pragma once
#include "settings/BrandDrawing.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace pixoranda {

// Lets a widget cast a soft shadow beyond its own rectangle, which it cannot paint itself: a
// sibling just below it in its parent, as large as the shadow reaches, follows its geometry,
// visibility and parent, lets the pointer through and paints only the shadow (cached by
// paintShadow, so a repaint is a blit). It is deleted with the widget.
class ShadowCaster final : public QWidget {
    Q_OBJECT
public:
    // `shape` gives the widget's outline in its own coordinates.
    ShadowCaster(QWidget* target, std::function<QPainterPath()> shape);

    const BoxShadow& shadow() const { return m_shadow; }
    void setShadow(const BoxShadow& shadow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<QWidget> m_target;
    std::function<QPainterPath()> m_shape;
    BoxShadow m_shadow;
};

}
