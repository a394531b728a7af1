#include "onboarding/Loop.h"

#include "platform/ReduceMotion.h"

#include <QDateTime>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QTimeZone>
#include <cmath>

namespace pixoranda {

double Loop::secondsSinceReferenceDate()
{
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    return double(QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
}

double Loop::clockPhase(double seconds, double period)
{
    const double phase = std::fmod(seconds, period) / period;
    return phase < 0 ? phase + 1 : phase;
}

std::optional<double> Loop::pinnedPhase(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(illustrationPhaseProperty);
        if (value.isValid())
            return value.toDouble();
    }
    return std::nullopt;
}

Loop::Loop(double period, double still, QSizeF canvas, double scale, Scene scene, QWidget* parent)
    : QWidget(parent)
    , m_period(period)
    , m_still(still)
    , m_canvas(canvas)
    , m_scale(scale)
    , m_scene(std::move(scene))
    , m_clock(&Loop::secondsSinceReferenceDate)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setReduceMotion(&DesktopReduceMotion::shared());
}

Loop::~Loop() = default;

void Loop::setClock(Clock clock)
{
    m_clock = std::move(clock);
    update();
}

void Loop::setReduceMotion(ReduceMotion* source)
{
    disconnect(m_reduceMotionConnection);
    m_reduceMotion = source;
    if (source)
        m_reduceMotionConnection = connect(source, &ReduceMotion::changed, this, [this] {
            updateFrameTimer();
            update();
        });
    updateFrameTimer();
    update();
}

void Loop::setMoving(bool moving)
{
    if (m_moving == moving)
        return;
    m_moving = moving;
    updateFrameTimer();
    update();
}

double Loop::phase() const
{
    if (const std::optional<double> pinned = pinnedPhase(this))
        return *pinned;
    if (!m_moving || (m_reduceMotion && m_reduceMotion->isOn()))
        return m_still;
    return clockPhase(m_clock(), m_period);
}

void Loop::paintFrame(QPainter& painter, double phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(m_scale, m_scale);
    painter.translate(-m_canvas.width() / 2, -m_canvas.height() / 2);
    m_scene(painter, phase);
    painter.restore();
}

void Loop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFrame(painter, phase());
}

void Loop::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateFrameTimer();
}

void Loop::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateFrameTimer();
}

bool Loop::event(QEvent* event)
{
    // A phase pinned on this widget; one pinned on a parent is found when the picture is shown.
    if (event->type() == QEvent::DynamicPropertyChange) {
        updateFrameTimer();
        update();
    }
    return QWidget::event(event);
}

void Loop::updateFrameTimer()
{
    const bool wanted = isVisible() && m_moving && !(m_reduceMotion && m_reduceMotion->isOn()) && !pinnedPhase(this);
    if (!wanted) {
        m_frames.reset();
        return;
    }
    if (m_frames)
        return;
    const QScreen* display = screen();
    const double refresh = display && display->refreshRate() > 1 ? display->refreshRate() : 60.0;
    m_frames = std::make_unique<QTimer>();
    m_frames->setTimerType(Qt::PreciseTimer);
    m_frames->setInterval(std::max(1, int(std::lround(1000.0 / refresh))));
    connect(m_frames.get(), &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_frames->start();
}

}
