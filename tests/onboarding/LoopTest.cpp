/*
 * Drives one animated scene on a clock the test sets and checks which phase it paints, when its
 * frame timer runs, and the sizes and curves of the pieces such scenes are made of.
 * RecordingLoop's scene stores the phase it is given; paint() renders the widget into an image and
 * returns that phase, so no window need be on screen. The phase comes from a pinned property
 * first, then from the still phase under reduced motion, and otherwise from the clock.
 */
#include "onboarding/IllustrationPieces.h"
#include "onboarding/Loop.h"
#include "onboarding/Spring.h"
#include "support/FakeReduceMotion.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// A loop whose scene records the phase it was painted at.
struct RecordingLoop {
    double seconds = 10;
    std::optional<double> painted;
    test::FakeReduceMotion reduceMotion;
    QWidget parent;
    Loop* loop;

    // `parent` is declared before `loop`, so it exists when the loop is made as its child, and it
    // deletes the loop. `reduceMotion` comes before both and so outlives the loop that points to
    // it.
    RecordingLoop()
        : loop(new Loop(4, 0.7, { 100, 100 }, 1, [this](QPainter&, double phase) { painted = phase; }, &parent))
    {
        loop->setClock([this] { return seconds; });
        loop->setReduceMotion(&reduceMotion);
        parent.resize(200, 200);
        loop->resize(200, 200);
    }
    // The phase the widget paints now.
    double paint()
    {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        loop->render(&image);
        // -99 is a phase none of the tests expects, so a render that never reached the scene fails
        // the comparison.
        return painted.value_or(-99);
    }
};

}

TEST(Loop, ThePhaseFollowsTheWallClockSinceTheReferenceDate)
{
    // 10 / 4 is 2.5 turns, and only the fraction 0.5 counts; 8 / 4 is a whole number of turns,
    // which gives 0 and not 1.
    EXPECT_DOUBLE_EQ(Loop::clockPhase(10, 4), 0.5);
    EXPECT_DOUBLE_EQ(Loop::clockPhase(8, 4), 0);
    EXPECT_NEAR(Loop::clockPhase(6.4 * 3 + 1.6, 6.4), 0.25, 1e-12);
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_NEAR(Loop::secondsSinceReferenceDate(), double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000, 1.0);

    RecordingLoop recording;
    EXPECT_DOUBLE_EQ(recording.paint(), 0.5);
    recording.seconds = 11;
    EXPECT_DOUBLE_EQ(recording.paint(), 0.75);
}

TEST(Loop, APinnedPhaseWinsThenReduceMotionShowsTheStillPhase)
{
    RecordingLoop recording;
    recording.reduceMotion.set(true);
    EXPECT_DOUBLE_EQ(recording.paint(), 0.7);
    recording.seconds = 11.3;
    EXPECT_DOUBLE_EQ(recording.paint(), 0.7); // never changes

    // Set on the parent, not on the loop: the pin is found through the widgets above, and it wins
    // although reduced motion is still on.
    recording.parent.setProperty(Loop::illustrationPhaseProperty, 0.5);
    EXPECT_DOUBLE_EQ(recording.paint(), 0.5);
    for (const double outside : { 1.7, -0.3 }) {
        recording.parent.setProperty(Loop::illustrationPhaseProperty, outside);
        EXPECT_DOUBLE_EQ(recording.paint(), outside); // handed over unchanged
    }
    // An invalid QVariant removes a dynamic property, so the clock decides again: 11.3 / 4 leaves
    // 0.825.
    recording.parent.setProperty(Loop::illustrationPhaseProperty, QVariant());
    recording.reduceMotion.set(false);
    EXPECT_DOUBLE_EQ(recording.paint(), Loop::clockPhase(11.3, 4));
}

TEST(Loop, AFrameTimerRunsOnlyWhileShownAndMoving)
{
    RecordingLoop recording;
    EXPECT_FALSE(recording.loop->hasFrameTimer()); // hidden
    recording.parent.show();
    EXPECT_TRUE(recording.loop->hasFrameTimer());

    recording.reduceMotion.set(true); // freezes at once
    EXPECT_FALSE(recording.loop->hasFrameTimer());
    EXPECT_DOUBLE_EQ(recording.loop->phase(), 0.7);
    recording.reduceMotion.set(false);
    EXPECT_TRUE(recording.loop->hasFrameTimer());

    recording.loop->setProperty(Loop::illustrationPhaseProperty, 0.25);
    EXPECT_FALSE(recording.loop->hasFrameTimer());
    recording.loop->setProperty(Loop::illustrationPhaseProperty, QVariant());
    EXPECT_TRUE(recording.loop->hasFrameTimer());

    recording.loop->setMoving(false);
    EXPECT_FALSE(recording.loop->hasFrameTimer());
    recording.loop->setMoving(true);
    // Moving is switched back on first, so hiding the parent is the only reason left for the timer
    // to stop.
    recording.parent.hide();
    EXPECT_FALSE(recording.loop->hasFrameTimer());
}

TEST(Loop, TheTimerRepaintsTheScene)
{
    RecordingLoop recording;
    recording.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&recording.parent));
    // Forgets the phase painted on showing; only a repaint made by the timer can now record 10.4 /
    // 4, which leaves 0.6.
    recording.painted.reset();
    recording.seconds = 10.4;
    EXPECT_TRUE(QTest::qWaitFor([&] { return recording.painted == Loop::clockPhase(10.4, 4); }, 1000));
}

TEST(IllustrationPieces, TakeTheirSizes)
{
    struct Case {
        const char* piece;
        QSizeF size;
        QSizeF expected;
    };
    const double word = KeyCap { QStringLiteral("Super") }.frame().width();
    // Three dots of 8 and two gaps of 5.28 make 34.56. The word's width depends on the font, so it
    // is compared with itself, but the 18.01 fails a cap no wider than its height.
    for (const auto& [piece, size, expected] : std::initializer_list<Case> {
             { "Pointer 22", Pointer { 22 }.frame(), { 22, 27.5 } },
             { "TrafficDots 8", TrafficDots { 8 }.frame(), { 34.56, 8 } },
             { "KeyCap glyph", KeyCap { QStringLiteral("4") }.frame(), { 18, 18 } },
             { "KeyCap word", KeyCap { QStringLiteral("Super") }.frame(), { std::max(word, 18.01), 18 } },
             { "StepBadge 12", StepBadge::frame(), { 22, 22 } },
             { "Bar offered", Bar { std::nullopt, 5, Qt::black }.frame(130), { 130, 5 } },
             { "Bar fixed", Bar { 50, 5, Qt::black }.frame(130), { 50, 5 } } }) {
        EXPECT_NEAR(size.width(), expected.width(), 1e-9) << piece;
        EXPECT_NEAR(size.height(), expected.height(), 1e-9) << piece;
    }
    EXPECT_NEAR(TrafficDots { 8 }.spacing(), 5.28, 1e-12);
    EXPECT_GT(word, 18);
}

TEST(IllustrationPieces, TheEasedStepIsClampedAndSmooth)
{
    struct Case {
        double phase;
        double eased;
    };
    // A quarter into the step, at 0.25, the value is 3 × 0.25² − 2 × 0.25³ = 0.15625.
    for (const auto& [phase, eased] : std::initializer_list<Case> {
             { -1, 0 }, { 0.1, 0 }, { 0.2, 0 }, { 0.25, 0.15625 }, { 0.3, 0.5 }, { 0.35, 0.84375 }, { 0.4, 1 }, { 0.41, 1 }, { 7, 1 } })
        EXPECT_NEAR(easedStep(phase, 0.2, 0.2), eased, 1e-12) << phase;
}

TEST(Spring, SettlesOnOneWithALittleOvershoot)
{
    EXPECT_EQ(springPosition(0, 0.35, 0.8), 0);
    double peak = 0;
    for (double t = 0; t < 1; t += 0.001)
        peak = std::max(peak, springPosition(t, 0.35, 0.8));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.02); // a damping of 0.8 overshoots by about 1.5 %
    EXPECT_NEAR(springPosition(springSettlingSeconds(0.35, 0.8), 0.35, 0.8), 1, 0.001);
    // The curve spreads the settling time over progress 0 to 1 and ends on exactly 1, where the
    // spring itself is only within 0.001.
    const QEasingCurve curve = springEasing<0.35, 0.8>();
    EXPECT_EQ(curve.valueForProgress(0), 0);
    EXPECT_EQ(curve.valueForProgress(1), 1);
    EXPECT_NEAR(curve.valueForProgress(0.5), springPosition(0.5 * springSettlingSeconds(0.35, 0.8), 0.35, 0.8), 1e-9);
}
