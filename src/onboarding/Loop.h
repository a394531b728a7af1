#pragma once
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QTransform>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace pixoranda {

class ReduceMotion;

// The clock of an onboarding picture: it turns the wall clock into a repeating phase in [0, 1)
// and paints its scene at that phase, centred in the widget and scaled. The phase follows the
// wall clock, not the moment the picture appeared, so pictures with one period run in step.
//
// Three cases, re-evaluated whenever they may change: a phase pinned on the widget or one of its
// parents (property "illustrationPhase", for tests) is drawn as it is; else, while the desktop
// reduces motion, the still phase; else the clock's phase, with a frame timer at the screen's
// refresh rate. The timer exists only while the picture is shown and moving.
//
// A scene that names its moving parts has each frame repaint only where a part changed between
// the frame on screen and the next one (both places of a part that moved); through a stretch in
// which nothing moves the timer sleeps until the frame before the next change. Without them every
// frame repaints the whole picture.
class Loop : public QWidget {
    Q_OBJECT
public:
    using Scene = std::function<void(QPainter& painter, double phase)>;
    // A part of the scene that may change from frame to frame: everything it paints (shadows
    // included) lies within `area`, in the scene's points, and it looks the same in two frames
    // when its area and opacity are the same. A part not drawn has no area.
    struct MovingPart {
        QRectF area;
        double opacity = 1;
        bool operator==(const MovingPart&) const = default;
        // The part at `area`, or no area when it is fully transparent (and so not drawn).
        static MovingPart drawn(const QRectF& area, double opacity) { return opacity > 0 ? MovingPart { area, opacity } : MovingPart { {}, 0 }; }
    };
    using MovingParts = std::function<std::vector<MovingPart>(double phase)>;
    static constexpr const char* illustrationPhaseProperty = "illustrationPhase";

    // Seconds since 1 January 2001, 00:00 UTC.
    using Clock = std::function<double()>;
    static double secondsSinceReferenceDate();
    static double clockPhase(double seconds, double period);
    // The pinned phase of the widget or its nearest parent that has one.
    static std::optional<double> pinnedPhase(const QWidget* widget);

    // `canvas` is the scene's own size in points, drawn `scale` times larger about the widget's
    // centre.
    Loop(double period, double still, QSizeF canvas, double scale, Scene scene, QWidget* parent = nullptr);
    ~Loop() override;

    void setClock(Clock clock);
    void setReduceMotion(ReduceMotion* source);
    // Whether the scene moves at all (a picture whose only moving part is hidden stops its clock).
    void setMoving(bool moving);
    void setMovingParts(MovingParts parts);

    double period() const { return m_period; }
    double still() const { return m_still; }
    // The phase the scene is drawn at now.
    double phase() const;
    bool hasFrameTimer() const { return m_frames != nullptr; }
    // Milliseconds from one tick of the frame timer to the next: one refresh of the screen while
    // the scene moves, longer through a still stretch.
    int frameTimerInterval() const { return m_frames ? m_frames->interval() : 0; }
    // One tick of the frame timer: takes the clock's phase and repaints what it changes.
    void advanceFrame();
    // Where the scene's points land in the widget.
    QTransform sceneTransform() const;

    QSize sizeHint() const override { return { 600, 260 }; }
    // Paints the scene at `phase`, as one frame (for pictures and benchmarks).
    void paintFrame(QPainter& painter, double phase);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The frame to show is the clock's phase now, with the parts that move in it.
    void showClockPhase();
    void updateFrameTimer();
    void sleepThroughStillFrames(double phase);
    // The widget's area that differs between the parts as shown and as they are at `parts`.
    QRegion changedArea(const std::vector<MovingPart>& parts) const;

    double m_period;
    double m_still;
    QSizeF m_canvas;
    double m_scale;
    Scene m_scene;
    Clock m_clock;
    ReduceMotion* m_reduceMotion = nullptr;
    QMetaObject::Connection m_reduceMotionConnection;
    bool m_moving = true;
    std::unique_ptr<QTimer> m_frames;
    int m_frameInterval = 16; // milliseconds, one refresh of the screen
    MovingParts m_movingParts;
    // While the frame timer runs: the phase of the frame it last asked for, which every paint
    // draws until the next tick, so a part of the picture repainted for another reason matches
    // the rest; and the moving parts as they are at that phase.
    std::optional<double> m_framePhase;
    std::vector<MovingPart> m_shownParts;
};

}
