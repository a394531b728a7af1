/*
 * Plays a looping illustration from a clock. Showing, hiding, pinning and motion settings all lead
 * to updateFrameTimer, which starts or drops the timer; a start records a phase and the moving
 * parts at it. Each tick runs advanceFrame, which compares the new parts with the recorded ones,
 * repaints the difference and decides how long to sleep. Painting uses the recorded phase while
 * the timer runs, so m_framePhase and m_shownParts have to describe the same frame.
 */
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
    // Seven seconds with a period of four leave 3, so the phase is 0.75. fmod keeps the sign of
    // its first argument: -1 second gives -0.25, which the next line wraps to 0.75. The period
    // must not be zero.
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
    if (m_framePhase)
        showClockPhase();
    update();
}

void Loop::showClockPhase()
{
    m_framePhase = clockPhase(m_clock(), m_period);
    if (m_movingParts)
        m_shownParts = m_movingParts(*m_framePhase);
}

void Loop::setReduceMotion(ReduceMotion* source)
{
    // The old source goes first, so its changes no longer reach this widget. A null source counts
    // as motion not being reduced.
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

void Loop::setMovingParts(MovingParts parts)
{
    m_movingParts = std::move(parts);
    m_shownParts = m_movingParts && m_framePhase ? m_movingParts(*m_framePhase) : std::vector<MovingPart> {};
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
    // A pinned phase wins even over reduced motion and a stopped scene.
    if (const std::optional<double> pinned = pinnedPhase(this))
        return *pinned;
    if (!m_moving || (m_reduceMotion && m_reduceMotion->isOn()))
        return m_still;
    // A hidden widget has no frame phase and reads the clock directly. OnboardingPicture relies on
    // this when it paints hidden scenes itself.
    return m_framePhase ? *m_framePhase : clockPhase(m_clock(), m_period);
}

QTransform Loop::sceneTransform() const
{
    QTransform transform;
    // Takes effect from the last call to the first: the canvas centre moves to the origin, is
    // scaled there, then goes to the widget's centre. A 300 by 130 canvas at scale 2 exactly fills
    // a 600 by 260 widget.
    transform.translate(width() / 2.0, height() / 2.0);
    transform.scale(m_scale, m_scale);
    transform.translate(-m_canvas.width() / 2, -m_canvas.height() / 2);
    return transform;
}

QRegion Loop::changedArea(const std::vector<MovingPart>& parts) const
{
    // Parts are paired by index, so lists of different lengths cannot be compared and everything
    // is repainted.
    if (parts.size() != m_shownParts.size())
        return rect();
    const QTransform transform = sceneTransform();
    // A pixel of margin for the antialiased edges and for rounding at any device ratio.
    const auto widgetArea = [&](const QRectF& area) { return transform.mapRect(area).toAlignedRect().adjusted(-1, -1, 1, 1); };
    QRegion changed;
    for (size_t i = 0; i < parts.size(); ++i) {
        const MovingPart& before = m_shownParts[i];
        const MovingPart& after = parts[i];
        if (before == after)
            continue;
        if (!before.area.isEmpty())
            changed += widgetArea(before.area);
        if (!after.area.isEmpty())
            changed += widgetArea(after.area);
    }
    return changed & rect();
}

void Loop::advanceFrame()
{
    const double phase = clockPhase(m_clock(), m_period);
    m_framePhase = phase;
    if (!m_movingParts) {
        update();
        return;
    }
    std::vector<MovingPart> parts = m_movingParts(phase);
    // Has to run before the move below, because changedArea reads the old parts from m_shownParts.
    const QRegion changed = changedArea(parts);
    m_shownParts = std::move(parts);
    if (!changed.isEmpty())
        update(changed);
    sleepThroughStillFrames(phase);
}

void Loop::sleepThroughStillFrames(double phase)
{
    if (!m_frames || !m_movingParts)
        return;
    // The frames of a stretch in which nothing moves would all paint nothing: the next tick is
    // the first frame that differs from the one shown, at most a loop ahead.
    const double step = m_frameInterval / 1000.0 / m_period;
    const int loopFrames = int(std::ceil(1 / step));
    int frames = 1;
    // With 17 ms frames and a period of 4 s, a step is 0.00425 and a loop 236 frames. If the next
    // three frames match the shown one and the fourth differs, the timer is set to 68 ms. The
    // period of 1 wraps phases that run past the loop's end.
    while (frames < loopFrames && m_movingParts(clockPhase(phase + frames * step, 1)) == m_shownParts)
        ++frames;
    const int interval = frames * m_frameInterval;
    // start() begins the wait anew, so an unchanged interval leaves the running timer to its
    // rhythm.
    if (m_frames->interval() != interval)
        m_frames->start(interval);
}

void Loop::paintFrame(QPainter& painter, double phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Combined with the painter's transform, not replacing it, so a caller's own shift and scale
    // still apply.
    painter.setTransform(sceneTransform(), true);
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
        m_framePhase.reset();
        m_shownParts.clear();
        return;
    }
    if (m_frames)
        return;
    // The first frame is the clock's phase now, painted whole.
    showClockPhase();
    update();
    const QScreen* display = screen();
    const double refresh = display && display->refreshRate() > 1 ? display->refreshRate() : 60.0;
    // 60 Hz gives 16.67, rounded to 17 ms; the lower bound keeps the interval from becoming zero.
    m_frameInterval = std::max(1, int(std::lround(1000.0 / refresh)));
    m_frames = std::make_unique<QTimer>();
    m_frames->setTimerType(Qt::PreciseTimer);
    m_frames->setInterval(m_frameInterval);
    connect(m_frames.get(), &QTimer::timeout, this, &Loop::advanceFrame);
    m_frames->start();
    sleepThroughStillFrames(*m_framePhase);
}

}
