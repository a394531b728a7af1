/*
 * Checks the onboarding scenes in three ways: the numbers that the frame functions return for a
 * phase, single pixels of scenes painted onto a bare canvas, and whole widgets compared with
 * stored golden images. Phases are passed in explicitly and the clock is fixed where one is drawn,
 * so the pictures don't depend on running animations or the time of day. Pixel checks often come
 * in pairs, one where a colour must appear and one where it must be absent, so a scene flooded
 * with that colour fails. The widget cases need a live QApplication.
 */
#include "onboarding/Illustrations.h"
#include "onboarding/OnboardingScenes.h"
#include "settings/BrandColors.h"
#include "support/GoldenImage.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// A scene in its own canvas at one point per pixel, on white.
template <typename Paint> QImage canvas(QSize size, Paint paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so the fill has to come before any painting.
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter);
    // Ends painting before the image is returned, so no painter is still active on it.
    painter.end();
    return image;
}

// Largest difference in any one of red, green and blue, with alpha ignored. For example, (20, 17,
// 47) against (17, 17, 17) gives 30, which just passes a limit of 30.
int distance(QRgb pixel, const QColor& color)
{
    return std::max({ std::abs(qRed(pixel) - color.red()), std::abs(qGreen(pixel) - color.green()),
        std::abs(qBlue(pixel) - color.blue()) });
}

// How much of `color` lies over white in the pixel, from its red channel.
double coverage(QRgb pixel, const QColor& color) { return double(255 - qRed(pixel)) / (255 - color.red()); }

// Renders the widget without showing it. An empty phase leaves the phase property untouched; a
// given one is set before rendering, so the picture shows that moment.
QImage picture(Loop& loop, std::optional<double> phase)
{
    loop.resize(600, 260);
    if (phase)
        loop.setProperty(Loop::illustrationPhaseProperty, *phase);
    QImage image(600, 260, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // DrawChildren without DrawWindowBackground leaves the white fill as the backdrop instead of
    // the widget's palette background. The empty region means the whole widget.
    loop.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

const QColor ink17(17, 17, 17);

}

TEST(IntroScene, ThePartsMoveOnTheirPhaseWindows)
{
    struct Case {
        double phase;
        double move, hover, rippleOpacity, boxOpacity, badgeOpacity;
    };
    // The rows follow the order of the parts: hover is full at 0.3, overlaps the ripple and the
    // half-faded-in box at 0.37, and has given way to box and badge by 0.6. At 0.97 the overlays
    // are gone but move is still 1.
    for (const auto& [phase, move, hover, ripple, box, badge] : std::initializer_list<Case> {
             { 0, 0, 0, 0, 0, 0 }, { 0.05, 0, 0, 0, 0, 0 }, { 0.3, 1, 1, 0, 0, 0 }, { 0.37, 1, 0.15625, 0.95703125, 0.5, 0 },
             { 0.6, 1, 0, 0, 1, 1 }, { 0.97, 1, 0, 0, 0, 0 } }) {
        const IntroFrame frame = introFrame(phase);
        EXPECT_NEAR(frame.move, move, 1e-9) << phase;
        EXPECT_NEAR(frame.hover, hover, 1e-9) << phase;
        EXPECT_NEAR(frame.rippleOpacity, ripple, 1e-9) << phase;
        EXPECT_NEAR(frame.boxOpacity, box, 1e-9) << phase;
        EXPECT_NEAR(frame.badgeOpacity, badge, 1e-9) << phase;
    }
    EXPECT_NEAR(introFrame(0.6).boxScale, 1, 1e-12);
    EXPECT_NEAR(introFrame(0.6).badgeScale, 1, 1e-12);
    // Strictly between 0 and 1, so the box must fade out gradually and not vanish in one step.
    EXPECT_GT(introFrame(0.95).boxOpacity, 0);
    EXPECT_LT(introFrame(0.95).boxOpacity, 1);
}

TEST(IntroScene, ThePointerRestsOnTheTileAndTheOutlineSurroundsIt)
{
    const QImage start = canvas({ 340, 220 }, [](QPainter& p) { paintIntroScene(p, 0); });
    const QImage hovered = canvas({ 340, 220 }, [](QPainter& p) { paintIntroScene(p, 0.3); });
    // The pointer's dark body below its tip at (96, 88) + (2.75, 1.83), at rest and at its start.
    EXPECT_LE(distance(hovered.pixel(101, 97), ink17), 30);
    // The same spot on the pointer as (101, 97), shifted by its whole travel of 150 across and 92
    // down.
    EXPECT_LE(distance(start.pixel(251, 189), ink17), 30);
    EXPECT_GT(distance(start.pixel(101, 97), ink17), 100);
    // The hover outline's left edge at x 60–62.
    EXPECT_LE(distance(hovered.pixel(61, 90), brandBlue()), 40);
    EXPECT_GT(distance(start.pixel(61, 90), brandBlue()), 100);
}

TEST(ScreenScene, TheSelectionGrowsFromItsCornerAndFades)
{
    EXPECT_EQ(screenFrame(0).drag, 0);
    EXPECT_EQ(screenFrame(0).label, 0);
    EXPECT_EQ(screenFrame(0).fade, 1);
    for (const double phase : { 0.55, 0.7, 0.85 })
        EXPECT_EQ(screenFrame(phase).drag, 1) << phase;
    EXPECT_EQ(screenFrame(0.95).fade, 0);

    const QImage full = canvas({ 280, 180 }, [](QPainter& p) { paintScreenScene(p, 0.7); });
    const QImage gone = canvas({ 280, 180 }, [](QPainter& p) { paintScreenScene(p, 0.95); });
    // Inside both far corners of the 150 × 84 selection, tinted blue; gone at 0.95.
    for (const QPoint inside : { QPoint(75, 51), QPoint(215, 125) }) {
        // Blue minus red is about 0 on white or grey and grows with a blue tint, so it detects the
        // selection without fixing its exact shade. The two points lie 140 × 74 apart, 10 short of
        // the selection's size in each direction.
        EXPECT_GT(qBlue(full.pixel(inside)) - qRed(full.pixel(inside)), 20) << inside.x();
        EXPECT_LT(qBlue(gone.pixel(inside)) - qRed(gone.pixel(inside)), 12) << inside.x();
    }
    EXPECT_LT(qBlue(full.pixel(226, 110)) - qRed(full.pixel(226, 110)), 12); // right of it
}

TEST(AccessScene, TheHoverGivesWayToTheBoxAtTheClick)
{
    struct Case {
        double phase;
        double hover, boxed;
    };
    // Expected values are rounded to ten decimals, hence the wider tolerance of 1e-6.
    for (const auto& [phase, hover, boxed] : std::initializer_list<Case> {
             { 0.28, 0.3935860058, 0 }, { 0.58, 1, 0 }, { 0.62, 0, 0.7407407407 }, { 0.8, 0, 1 } })
        EXPECT_NEAR(accessFrame(phase).hover, hover, 1e-6) << phase;
    // At 0.6 both must be visible at once: a cross-fade, not a switch.
    const AccessFrame crossing = accessFrame(0.6);
    EXPECT_GT(crossing.hover, 0);
    EXPECT_GT(crossing.boxed, 0);
    EXPECT_EQ(accessFrame(0.28).move, 1);
    EXPECT_EQ(accessFrame(0.62).hover, 0);

    const QImage boxed = canvas({ 270, 170 }, [](QPainter& p) { paintAccessScene(p, 0.8); });
    // The click box's left side (x 25–28) and the badge's disc around (25, 47).
    EXPECT_LE(distance(boxed.pixel(26, 75), brandBlue()), 30);
    EXPECT_LE(distance(boxed.pixel(21, 51), brandBlue()), 30);
}

TEST(ConnectScene, DotsTravelWhileLinkingAndTheBadgeSitsOnTheLink)
{
    const QImage linking = canvas({ 328, 130 }, [](QPainter& p) { paintConnectScene(p, 0.5, { .linking = true }); });
    // Dots sit 32 apart. Sampling 4 points in from the left edge lands inside the dot: x = 44
    // gives pixel 114 + 44 + 4 = 162.
    for (const double x : { 44.0, 76.0, 12.0 }) // each dot's left edge along the link
        EXPECT_LE(distance(linking.pixel(int(114 + x + 4), 52), brandYellow()), 12) << x;
    const QImage bare = canvas({ 328, 130 }, [](QPainter& p) { paintConnectScene(p, 0.5, {}); });
    EXPECT_GT(distance(bare.pixel(162, 52), brandYellow()), 60);
    // Linking stays set here on purpose, to show that connected wins over it. Pixel 130 below is
    // where the dot with left edge 12 would be.
    const QImage connected
        = canvas({ 328, 130 }, [](QPainter& p) { paintConnectScene(p, 0.5, { .linking = true, .connected = true, .badge = 1 }); });
    EXPECT_LE(distance(connected.pixel(155, 52), brandGreen()), 12);
    EXPECT_GT(distance(connected.pixel(130, 52), brandYellow()), 60); // no dots once connected

    // The assistant's icon fills 70 × 70 in the middle of its card; without one, the star burst.
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(200, 0, 0));
    const QImage withIcon = canvas({ 328, 130 }, [&](QPainter& p) { paintConnectScene(p, 0, { .clientIcon = icon }); });
    // Centred on (272, 52), 70 × 70 spans x 237–307 and y 17–87. These two samples lie just inside
    // opposite corners, and x 235 lies just outside.
    EXPECT_LE(distance(withIcon.pixel(238, 18), QColor(200, 0, 0)), 2);
    EXPECT_LE(distance(withIcon.pixel(306, 86), QColor(200, 0, 0)), 2);
    EXPECT_GT(distance(withIcon.pixel(235, 52), QColor(200, 0, 0)), 50);
    EXPECT_LE(distance(bare.pixel(272, 52), QColor(217, 119, 87)), 12);
}

TEST(ConnectIllustration, AsksForTheIconOnlyWhenBuiltOrItsFlagsChange)
{
    int lookups = 0;
    ConnectIllustration connect(true, false, [&] {
        ++lookups;
        // Finding no icon counts as an answer too: the count must stay at 1 through both paints,
        // so an empty result must not trigger another lookup.
        return std::optional<QImage>();
    });
    EXPECT_EQ(lookups, 1);
    picture(connect, 0.5);
    picture(connect, 0.7);
    EXPECT_EQ(lookups, 1);
    connect.setFlags(false, true);
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(connect.sceneState().badge, 1); // hidden: no animation to wait for
}

TEST(LaterScene, TheRingPulsesAroundTheTrayItem)
{
    // 41 and 27 appear nowhere in the date's digits, so a match can only come from the time.
    const QString clock = laterClockText(QDateTime(QDate(2026, 12, 18), QTime(9, 41, 27)));
    EXPECT_TRUE(clock.contains(QLatin1String("41"))) << clock.toStdString();
    EXPECT_FALSE(clock.contains(QLatin1String("27"))) << clock.toStdString(); // no seconds
    const QImage full = canvas({ 300, 250 }, [&](QPainter& p) { paintLaterScene(p, 0, clock); });
    const QImage faint = canvas({ 300, 250 }, [&](QPainter& p) { paintLaterScene(p, 0.5, clock); });
    // The ring's left side at x 75–77 on its centre line y 14.
    const double strong = coverage(full.pixel(76, 14), brandBlue());
    const double weak = coverage(faint.pixel(76, 14), brandBlue());
    // Stops the test before the division if the ring is missing. The ratio cancels partial pixel
    // cover: 0.8 at full strength and 0.28 when faint still give 0.35.
    ASSERT_GT(strong, 0.3);
    EXPECT_NEAR(weak / strong, 0.35, 0.05);
}

TEST(DoneScene, TheBadgeSticksOutTenPointsPastTheCard)
{
    const QImage done = canvas({ 160, 160 }, [](QPainter& p) { paintDoneScene(p); });
    EXPECT_LE(distance(done.pixel(111, 124), brandGreen()), 12); // the badge, beside its checkmark
    EXPECT_LE(distance(done.pixel(139, 122), brandGreen()), 40); // past the card's right edge
    EXPECT_LE(distance(done.pixel(122, 139), brandGreen()), 40); // and its bottom
    // Caps the overhang: a badge 8 points further right would put the green of x 139 here.
    EXPECT_GT(distance(done.pixel(147, 122), brandGreen()), 60);
}

TEST(OnboardingScenes, Goldens)
{
    struct Case {
        const char* name;
        // Returns a new widget that the caller must own.
        std::function<Loop*()> make;
        std::vector<double> phases;
    };
    const QDateTime fixed(QDate(2026, 12, 18), QTime(9, 41));
    const std::initializer_list<Case> cases {
        { "intro", [] { return new IntroIllustration; }, { 0, 0.3, 0.37, 0.6, 0.95, 0.97 } },
        { "screen", [] { return new ScreenIllustration; }, { 0, 0.55, 0.7, 0.95 } },
        { "access", [] { return new AccessIllustration; }, { 0.28, 0.58, 0.6, 0.62, 0.8 } },
        { "connect-linking", [] { return new ConnectIllustration(true, false); }, { 0.5 } },
        { "connect-connected", [] { return new ConnectIllustration(false, true); }, { 0.5 } },
        { "connect-neither", [] { return new ConnectIllustration(false, false); }, { 0.5 } },
        { "later", [&] { return new LaterIllustration([&] { return fixed; }); }, { 0, 0.5 } },
        { "done", [] { return new DoneIllustration; }, { 0 } },
    };
    for (const Case& scene : cases)
        for (const double phase : scene.phases) {
            // Builds a fresh widget for each phase, so no state carries over between pictures, and
            // frees it after the comparison.
            std::unique_ptr<Loop> loop(scene.make());
            // The phase becomes a three-digit percentage, so intro at 0.37 is
            // onboarding-intro-037.png. Rounding matters because 0.58 * 100 falls just under 58 in
            // floating point and would truncate to 57. Phases of one scene that round to the same
            // hundredth would share a file.
            test::compareWithGolden(picture(*loop, phase),
                QStringLiteral("onboarding-%1-%2.png").arg(QString::fromLatin1(scene.name)).arg(int(std::lround(phase * 100)), 3, 10, QLatin1Char('0')));
        }
}
