#pragma once
#include "onboarding/Loop.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace pixoranda {

// The onboarding pictures as pure paintings of their phase (and flags), each in its own canvas of
// points with the origin at the top left. The parts that never move are drawn once per scale and
// copied (CachedLayer); the picture is still a function of its inputs only.

// 340 × 220: a pointer glides onto a dashboard tile, hovers, clicks, and the tile is boxed and
// numbered. One loop is 6.4 s.
struct IntroFrame {
    double move, hover, rippleScale, rippleOpacity, boxScale, boxOpacity, badgeScale, badgeOpacity;
};
IntroFrame introFrame(double phase);
void paintIntroScene(QPainter& painter, double phase);
std::vector<Loop::MovingPart> introMovingParts(double phase);
// 132 × 132: the logo on a white card with a green check badge 10 points past its corner.
void paintDoneScene(QPainter& painter);
// 280 × 180: a selection dragged across a window with its pixel size appearing beside it.
struct ScreenFrame {
    double drag, label, fade;
};
ScreenFrame screenFrame(double phase);
void paintScreenScene(QPainter& painter, double phase);
std::vector<Loop::MovingPart> screenMovingParts(double phase);
// 270 × 170: a card outlined and named on hover, then boxed and numbered after the click.
struct AccessFrame {
    double move, hover, boxed;
};
AccessFrame accessFrame(double phase);
void paintAccessScene(QPainter& painter, double phase);
std::vector<Loop::MovingPart> accessMovingParts(double phase);

// 328 × 130: our tile and the assistant's icon joined by a dashed link; dots travel along it while
// linking, a check badge sits on it once connected (`badge` is how far it has popped in, 0–1).
struct ConnectSceneState {
    bool linking = false;
    bool connected = false;
    double badge = 0;
    std::optional<QImage> clientIcon {}; // none: the star burst
};
void paintConnectScene(QPainter& painter, double dotPhase, const ConnectSceneState& state);
std::vector<Loop::MovingPart> connectMovingParts(double dotPhase, const ConnectSceneState& state);

// 300 × 250: the tray item with its menu open on "Settings…", a pulsing ring around the item.
void paintLaterScene(QPainter& painter, double ringPhase, const QString& clock);
std::vector<Loop::MovingPart> laterMovingParts(double ringPhase);
// The clock of the pictured menu bar: abbreviated weekday and short time in the system's locale.
QString laterClockText(const QDateTime& when);

}
