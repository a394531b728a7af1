#include "onboarding/IllustrationPieces.h"
#include "onboarding/Illustrations.h"
#include "onboarding/OnboardingScenes.h"
#include "support/FakeReduceMotion.h"
#include "support/GoldenImage.h"

#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// A moving picture in a window of its own on a clock the test sets, with the areas its frames
// repaint recorded.
struct ShownLoop : QObject {
    double seconds = 0;
    test::FakeReduceMotion reduceMotion;
    QWidget window;
    Loop* loop;
    QList<QRegion> painted;
    // How long a frame that should paint nothing is given to show that it does not.
    int stillWait = 30;

    explicit ShownLoop(const std::function<Loop*(QWidget* parent)>& make)
        : loop(make(&window))
    {
        loop->setClock([this] { return seconds; });
        loop->setReduceMotion(&reduceMotion);
        window.resize(600, 260);
        loop->setGeometry(window.rect());
        loop->installEventFilter(this);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !painted.isEmpty(); }));
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted.append(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
    // Ticks the frame timer at `phase` and waits for the repaint when the parts changed.
    void tick(double phase, bool expectPaint)
    {
        painted.clear();
        seconds = phase * loop->period();
        loop->advanceFrame();
        if (expectPaint)
            EXPECT_TRUE(QTest::qWaitFor([this] { return !painted.isEmpty(); })) << "phase " << phase;
        else
            QTest::qWait(stillWait);
    }
    // The window as it is on screen: the frames repainted in part, one over another.
    QImage onScreen() const { return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32); }
    // The same frame painted whole.
    QImage paintedWhole() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

QRegion inWidget(const Loop& loop, const QRectF& scenePoints) { return loop.sceneTransform().mapRect(scenePoints).toAlignedRect(); }

}

TEST(LoopFrames, AFrameRepaintsOnlyThePartsThatChangedAndAStillFrameNothing)
{
    ShownLoop shown([](QWidget* parent) { return new IntroIllustration(parent); });
    shown.tick(0.10, true);

    // The pointer glides alone: its old and new places, nothing else.
    shown.tick(0.11, true);
    const auto pointerAt = [&](double phase) {
        const double move = introFrame(phase).move;
        return inWidget(*shown.loop, Pointer { 22 }.reach({ 96 + 150 * (1 - move), 88 + 92 * (1 - move) }));
    };
    const QRegion pointerPlaces = pointerAt(0.10) + pointerAt(0.11);
    ASSERT_EQ(shown.painted.size(), 1);
    for (const QRect& rect : shown.painted.front())
        EXPECT_TRUE(pointerPlaces.boundingRect().adjusted(-2, -2, 2, 2).contains(rect)) << rect.x() << "," << rect.y() << " " << rect.width() << "×" << rect.height();

    const int refresh = shown.loop->frameTimerInterval();
    EXPECT_LE(refresh, 17); // moving: every refresh of the screen

    // The result is held from 0.44 to 0.9 and the empty window from 0.96: frames there paint
    // nothing, and the clock sleeps until the first frame that moves again.
    shown.tick(0.5, true);
    EXPECT_NEAR(shown.loop->frameTimerInterval(), (0.9 - 0.5) * 6400, refresh + 1);
    for (const double held : { 0.6, 0.7, 0.89 }) {
        shown.tick(held, false);
        EXPECT_TRUE(shown.painted.isEmpty()) << "phase " << held;
    }
    shown.tick(0.97, true);
    EXPECT_NEAR(shown.loop->frameTimerInterval(), (1 - 0.97) * 6400, refresh + 1); // the pointer jumps back
    shown.tick(0.99, false);
    EXPECT_TRUE(shown.painted.isEmpty());
    shown.tick(0.01, true);
    EXPECT_NEAR(shown.loop->frameTimerInterval(), (0.06 - 0.01) * 6400, refresh + 1);
    shown.tick(0.1, true);
    EXPECT_EQ(shown.loop->frameTimerInterval(), refresh);
}

// A whole loop in uneven steps, so every part is caught in the middle of its moves: after each
// frame the window on screen is what painting the frame whole gives.
void expectFramesRepaintedInPartToLookWhole(const std::function<Loop*(QWidget* parent)>& make, const Loop::MovingParts& movingParts)
{
    ShownLoop shown(make);
    shown.stillWait = 1; // a stray repaint shows on screen all the same
    std::vector<Loop::MovingPart> before = movingParts(0); // shown first
    for (double phase = 0.013; phase < 1.05; phase += 0.013) {
        const double wrapped = phase < 1 ? phase : phase - 1;
        const std::vector<Loop::MovingPart> after = movingParts(wrapped);
        shown.tick(wrapped, after != before);
        before = after;
        EXPECT_EQ(test::differingPixels(shown.onScreen(), shown.paintedWhole(), 2), 0) << "phase " << wrapped;
    }
}

TEST(LoopFrames, FramesRepaintedInPartLookLikeTheFramePaintedWhole)
{
    struct Case {
        const char* scene;
        std::function<Loop*(QWidget*)> make;
        Loop::MovingParts parts;
    };
    const ConnectSceneState linking { .linking = true, .connected = false, .badge = 0, .clientIcon = std::nullopt };
    for (const Case& scene : std::initializer_list<Case> {
             { "intro", [](QWidget* parent) { return new IntroIllustration(parent); }, &introMovingParts },
             { "screen", [](QWidget* parent) { return new ScreenIllustration(parent); }, &screenMovingParts },
             { "access", [](QWidget* parent) { return new AccessIllustration(parent); }, &accessMovingParts },
             { "connect", [](QWidget* parent) { return new ConnectIllustration(true, false, {}, parent); },
                 [&](double phase) { return connectMovingParts(phase, linking); } },
             { "later", [](QWidget* parent) { return new LaterIllustration(&QDateTime::currentDateTime, parent); }, &laterMovingParts },
         }) {
        SCOPED_TRACE(scene.scene);
        expectFramesRepaintedInPartToLookWhole(scene.make, scene.parts);
    }
}
