/*
 * Keeps a shadow widget aligned with its target. The target's events reach eventFilter, which
 * calls follow to match parent, geometry, stacking and visibility again; setShadow does the same
 * when the shadow changes. Painting then draws the target's outline, shifted into the caster's own
 * coordinates.
 */
#include "settings/ShadowCaster.h"

#include "settings/HiddenFromScreenReaders.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace pixoranda {

ShadowCaster::ShadowCaster(QWidget* target, std::function<QPainterPath()> shape)
    : QWidget(target->parentWidget())
    , m_target(target)
    , m_shape(std::move(shape))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hideFromScreenReaders(this);
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

void ShadowCaster::setShadow(const BoxShadow& shadow)
{
    if (shadow.color == m_shadow.color && shadow.radius == m_shadow.radius && shadow.offset == m_shadow.offset)
        return;
    m_shadow = shadow;
    follow();
    update();
}

bool ShadowCaster::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ShadowCaster::follow()
{
    if (!m_target)
        return;
    QWidget* parent = m_target->parentWidget();
    // setParent also hides the widget, so it has to come before the show() at the end.
    if (parentWidget() != parent)
        setParent(parent);
    // Hidden only with its widget: one that was never shown or hidden itself shows with its parent.
    const bool widgetHidden = m_target->isHidden() && m_target->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (!parent || m_shadow.color.alpha() == 0 || widgetHidden) {
        hide();
        return;
    }
    const int reach = int(std::ceil(shadowReach(m_shadow)));
    // With a reach of 12, a 100 by 40 target at (20, 30) gets a 124 by 64 caster at (8, 18).
    setGeometry(m_target->geometry().adjusted(-reach, -reach, reach, reach));
    stackUnder(m_target);
    // A child never explicitly shown or hidden appears with its parent, so show() is left out
    // while that is still to come.
    if (isHidden() && (testAttribute(Qt::WA_WState_ExplicitShowHide) || parent->isVisible()))
        show();
}

void ShadowCaster::paintEvent(QPaintEvent*)
{
    if (!m_target)
        return;
    QPainter painter(this);
    // Moves the origin to the target's corner, (12, 12) for a reach of 12, since the shape uses
    // the target's coordinates.
    painter.translate(m_target->geometry().topLeft() - geometry().topLeft());
    paintShadow(painter, m_shape(), m_shadow);
}

}
