/*
 * Joins each onboarding scene to a Loop widget by handing over its size, its paint function and,
 * where something moves, the function that reports the moving parts. The connect and later
 * pictures keep state in the widget, which their lambdas read at each call. In the connect picture
 * two motions run apart: the loop's clock moves the dots, and m_badge springs the check badge.
 */
#include "onboarding/Illustrations.h"

#include "onboarding/Spring.h"

#include <QVariantAnimation>

namespace pixoranda {

IntroIllustration::IntroIllustration(QWidget* parent)
    : Loop(6.4, 0.6, { 340, 220 }, 1.3, &paintIntroScene, parent)
{
    setMovingParts(&introMovingParts);
}

DoneIllustration::DoneIllustration(QWidget* parent)
    : Loop(1, 0, { 132, 132 }, 1, [](QPainter& painter, double) { paintDoneScene(painter); }, parent)
{
    setMoving(false);
}

ScreenIllustration::ScreenIllustration(QWidget* parent)
    : Loop(4, 0.7, { 280, 180 }, 1, &paintScreenScene, parent)
{
    setMovingParts(&screenMovingParts);
}

AccessIllustration::AccessIllustration(QWidget* parent)
    : Loop(4, 0.8, { 270, 170 }, 1, &paintAccessScene, parent)
{
    setMovingParts(&accessMovingParts);
}

// The lambda reads m_state, which is constructed only after the Loop base, so Loop may store it
// but not call it while constructing. The badge's value is set directly, so a picture built as
// connected shows it without a spring.
ConnectIllustration::ConnectIllustration(bool linking, bool connected, ClientIcon clientIcon, QWidget* parent)
    : Loop(1.8, 0.5, { 328, 130 }, 1, [this](QPainter& painter, double phase) { paintConnectScene(painter, phase, m_state); }, parent)
    , m_clientIcon(std::move(clientIcon))
    , m_badge(new QVariantAnimation(this))
{
    m_state.linking = linking;
    m_state.connected = connected;
    m_state.badge = connected ? 1 : 0;
    m_badge->setEasingCurve(springEasing<0.35, 0.8>());
    m_badge->setDuration(int(std::lround(springSettlingSeconds(0.35, 0.8) * 1000)));
    connect(m_badge, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_state.badge = value.toDouble();
        update();
    });
    setMoving(linking && !connected);
    setMovingParts([this](double phase) { return connectMovingParts(phase, m_state); });
    lookUpClientIcon();
}

void ConnectIllustration::setFlags(bool linking, bool connected)
{
    if (linking == m_state.linking && connected == m_state.connected)
        return;
    const bool badgeChanges = connected != m_state.connected;
    m_state.linking = linking;
    m_state.connected = connected;
    setMoving(linking && !connected);
    lookUpClientIcon();
    if (badgeChanges) {
        m_badge->stop();
        // Starting from the value now shown avoids a jump when `connected` flips midway: a badge
        // at 0.6 shrinks from 0.6.
        m_badge->setStartValue(m_state.badge);
        m_badge->setEndValue(connected ? 1.0 : 0.0);
        // A hidden picture takes the end value at once, so it is already settled when next shown.
        if (isVisible())
            m_badge->start();
        else
            m_state.badge = connected ? 1 : 0;
    }
    update();
}

// Without a lookup function the icon stays empty, and the scene draws its symbol instead.
void ConnectIllustration::lookUpClientIcon() { m_state.clientIcon = m_clientIcon ? m_clientIcon() : std::nullopt; }

LaterIllustration::LaterIllustration(Now now, QWidget* parent)
    : Loop(1.2, 0, { 300, 250 }, 1, [this](QPainter& painter, double phase) { paintLaterScene(painter, phase, m_clock); }, parent)
    , m_clock(laterClockText(now()))
{
    setMovingParts(&laterMovingParts);
}

}
