/*
 * Swaps panes inside a layout without margins, fading between two pictures when animated. replace
 * pictures the old pane before retiring it, lays out and pictures the new one, then hides it and
 * starts the animation, which drives setProgress. finishChange drops both pictures and shows the
 * live pane, and the unanimated routes end there too. A non-null entering picture is what marks a
 * change as running.
 */
#include "settings/PaneHost.h"

#include "settings/RetireWidget.h"

#include <QEasingCurve>
#include <algorithm>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace pixoranda {

namespace {

// The standard ease-out curve: a cubic Bézier through (0, 0), (0.58, 1), (1, 1).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}

PaneHost::PaneHost(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_animation(new QVariantAnimation(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(easeOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setProgress(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, &PaneHost::finishChange);
}

bool PaneHost::isChanging() const { return !m_entering.isNull(); }

void PaneHost::replace(QWidget* pane, bool animated)
{
    m_animation->stop();
    QWidget* old = m_pane;
    // During a change the present pane is hidden, so the earlier picture stays: putting C in place
    // of B while A fades into B fades from A to C.
    if (old && old->isVisible() && animated)
        m_leaving = old->grab();
    if (old) {
        m_layout->removeWidget(old);
        retireWidget(old); // a pane may be replaced from inside one of its own buttons' clicks
    }
    m_pane = pane;
    m_layout->addWidget(pane);
    if (!animated || m_leaving.isNull()) {
        pane->show();
        finishChange();
        return;
    }
    // The new pane keeps its place in the layout while its picture stands in for it.
    QSizePolicy policy = pane->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    pane->setSizePolicy(policy);
    // The layout must run now, so that the new pane is pictured at its final size.
    m_layout->activate();
    m_entering = pane->grab();
    // An empty picture would make isChanging() false and leave nothing to paint, so the pane is
    // shown at once.
    if (m_entering.isNull()) {
        pane->show();
        finishChange();
        return;
    }
    // Child widgets paint over their parent, so a visible pane would cover the pictures.
    pane->hide();
    m_progress = 0;
    update();
    m_animation->start();
}

void PaneHost::setProgress(double progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

void PaneHost::finishChange()
{
    m_leaving = {};
    m_entering = {};
    m_progress = 1;
    if (m_pane)
        m_pane->show();
    update();
}

void PaneHost::paintEvent(QPaintEvent*)
{
    if (!isChanging())
        return;
    QPainter painter(this);
    if (!m_leaving.isNull()) {
        // At progress 0.25 the old picture is 75% opaque and 1 point down, the new one 25% opaque
        // and 3 points below its place.
        painter.setOpacity(1 - m_progress);
        painter.drawPixmap(QPointF(0, slide * m_progress), m_leaving);
    }
    painter.setOpacity(m_progress);
    painter.drawPixmap(QPointF(0, slide * (1 - m_progress)), m_entering);
}

}
