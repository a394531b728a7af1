/*
 * Checks how a shot is laid out on its padded canvas, and which screen's size is returned for a
 * rectangle. The layout tests build a style with styled, pass it to canvasLayout with an optional
 * screen size and a shot size, and compare the fields with expected numbers through expectLayout.
 * The display tests need a running QGuiApplication. The two-screen cases work as a pair: one test
 * writes a screen configuration and starts this same binary again with an environment variable
 * set, and that variable lets the other test run in the copy.
 */
#include "model/CanvasLayout.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

FrameStyle styled(FrameStyle::Padding padding, std::optional<double> shotSize = std::nullopt, bool backgroundOn = true)
{
    FrameStyle style;
    style.backgroundOn = backgroundOn;
    style.padding = padding;
    style.shotSize = shotSize;
    return style;
}

void expectLayout(const CanvasLayout& actual, const CanvasLayout& expected, const std::string& label)
{
    // Offsets and scales come out of divisions, so they are compared with a tiny tolerance. The
    // label tells which table row failed, since the rows share these assertions.
    constexpr double e = 1e-9;
    EXPECT_NEAR(actual.canvas.width, expected.canvas.width, e) << label;
    EXPECT_NEAR(actual.canvas.height, expected.canvas.height, e) << label;
    EXPECT_NEAR(actual.shot.origin.x, expected.shot.origin.x, e) << label;
    EXPECT_NEAR(actual.shot.origin.y, expected.shot.origin.y, e) << label;
    EXPECT_NEAR(actual.shot.size.width, expected.shot.size.width, e) << label;
    EXPECT_NEAR(actual.shot.size.height, expected.shot.size.height, e) << label;
    EXPECT_NEAR(actual.shotScale, expected.shotScale, e) << label;
    EXPECT_NEAR(actual.padding, expected.padding, e) << label;
    EXPECT_NEAR(actual.uiScale, expected.uiScale, e) << label;
}

}

// The padding is a base (small 24, medium 44, large 72) times width / 842, with that factor held
// between 0.6 and 2 and the product rounded. Small at 1000 gives 24 × 1.1876 = 28.5, so 29. Medium
// at 421 has its factor raised from 0.5 to 0.6, giving 26.4, so 26. Large at 5000 stops at 2 × 72
// = 144.
TEST(PaddingPoints, ScalesTheBaseWithTheInnerWidth)
{
    using P = FrameStyle::Padding;
    struct Case { P padding; double width; double points; };
    for (const auto& [padding, width, points] : std::initializer_list<Case> {
             { P::medium, 421, 26 }, { P::medium, 842, 44 }, { P::medium, 3000, 88 }, { P::small, 842, 24 },
             { P::small, 1000, 29 }, { P::large, 842, 72 }, { P::large, 1000, 86 }, { P::large, 100, 43 },
             { P::large, 5000, 144 }, { P::small, 505.2, 14 } })
        EXPECT_EQ(paddingPoints(styled(padding), width), points) << int(padding) << " at " << width;
    // With the background off there is no padding, whatever size the style names.
    EXPECT_EQ(paddingPoints(styled(P::large, std::nullopt, false), 1000), 0);
}

TEST(CanvasLayout, WithoutABackgroundTheCanvasIsTheShot)
{
    // Neither the 0.5 shot size nor the screen may have an effect here: the shot stays at the
    // origin, unscaled and without padding.
    for (const std::optional<Size> screen : { std::optional<Size>(), std::optional<Size>(Size { 1440, 900 }) })
        expectLayout(canvasLayout(styled(FrameStyle::Padding::large, 0.5, false), screen, { 1000, 600 }),
            { { 1000, 600 }, { 0, 0, 1000, 600 }, 1, 0, 1 }, "background off");
    // The background is on here, but a shot without width leaves nothing to frame, so the layout
    // is the same plain one as with the background off.
    expectLayout(canvasLayout(styled(FrameStyle::Padding::large), std::nullopt, { 0, 600 }), { { 0, 600 }, { 0, 0, 0, 600 }, 1, 0, 1 },
        "empty shot");
}

// The inner area is the screen, or the shot when there is no usable screen. Its width sets the
// padding and the decoration scale, and the canvas is the inner area plus the padding on both
// sides. The shot is shrunk to fit the inner area but not enlarged, then multiplied by the shot
// size, held between 0.25 and 1, and centred.
TEST(CanvasLayout, TablesForEachPaddingScreenAndShotSize)
{
    using P = FrameStyle::Padding;
    struct Case {
        const char* label;
        P padding;
        std::optional<double> shotSize;
        std::optional<Size> screen;
        Size shot;
        CanvasLayout expected;
    };
    // Paddings at inner width 1000: small 29, medium 52, large 86; at 1440: 41, 75, 123.
    const double k1000 = 1000 / 842.0;
    // Rows with a usable screen expect this scale even for a 1000-wide shot, because the
    // decoration follows the inner area and not the shot.
    const double k1440 = 1440 / 842.0;
    // In "fitted and halved", 2000 × 1000 fits into 1440 × 900 at 0.72, and half of that is 0.36,
    // so the shot is 720 × 360. It starts at 75 + (1440 − 720) / 2 across and 75 + (900 − 360) / 2
    // down.
    for (const Case& c : std::initializer_list<Case> {
             { "no screen, small", P::small, {}, {}, { 1000, 600 }, { { 1058, 658 }, { 29, 29, 1000, 600 }, 1, 29, k1000 } },
             { "no screen, medium", P::medium, {}, {}, { 1000, 600 }, { { 1104, 704 }, { 52, 52, 1000, 600 }, 1, 52, k1000 } },
             { "no screen, large", P::large, {}, {}, { 1000, 600 }, { { 1172, 772 }, { 86, 86, 1000, 600 }, 1, 86, k1000 } },
             { "screen, smaller shot centred", P::medium, {}, Size { 1440, 900 }, { 1000, 600 },
                 { { 1590, 1050 }, { 75 + 220, 75 + 150, 1000, 600 }, 1, 75, k1440 } },
             { "screen, larger shot fitted", P::medium, {}, Size { 1440, 900 }, { 2000, 1000 },
                 { { 1590, 1050 }, { 75, 75 + 90, 1440, 720 }, 0.72, 75, k1440 } },
             { "screen, large padding", P::large, {}, Size { 1440, 900 }, { 1000, 600 },
                 { { 1686, 1146 }, { 123 + 220, 123 + 150, 1000, 600 }, 1, 123, k1440 } },
             { "screen without height ignored", P::medium, {}, Size { 1440, 0 }, { 1000, 600 },
                 { { 1104, 704 }, { 52, 52, 1000, 600 }, 1, 52, k1000 } },
             { "half size, centred", P::medium, 0.5, {}, { 1000, 600 }, { { 1104, 704 }, { 52 + 250, 52 + 150, 500, 300 }, 0.5, 52, k1000 } },
             { "shot size below a quarter", P::small, 0.1, {}, { 1000, 600 },
                 { { 1058, 658 }, { 29 + 375, 29 + 225, 250, 150 }, 0.25, 29, k1000 } },
             { "shot size above one", P::small, 1.5, {}, { 1000, 600 }, { { 1058, 658 }, { 29, 29, 1000, 600 }, 1, 29, k1000 } },
             { "fitted and halved", P::medium, 0.5, Size { 1440, 900 }, { 2000, 1000 },
                 { { 1590, 1050 }, { 75 + 360, 75 + 270, 720, 360 }, 0.36, 75, k1440 } },
             { "narrow inner area", P::medium, {}, {}, { 400, 300 }, { { 400 + 52, 300 + 52 }, { 26, 26, 400, 300 }, 1, 26, 0.6 } },
             { "wide inner area", P::medium, {}, {}, { 2000, 1000 }, { { 2176, 1176 }, { 88, 88, 2000, 1000 }, 1, 88, 2 } },
         })
        expectLayout(canvasLayout(styled(c.padding, c.shotSize), c.screen, c.shot), c.expected, c.label);
}

TEST(CanvasLayout, DecorationScaleClampsAtBothEnds)
{
    const FrameStyle style = styled(FrameStyle::Padding::medium);
    struct Case { double width; double uiScale; };
    // 505.2 is 842 × 0.6 and 1684 is 842 × 2, so those rows sit right on the limits, while 300 and
    // 4000 lie beyond them.
    for (const auto& [width, uiScale] : std::initializer_list<Case> { { 300, 0.6 }, { 505.2, 0.6 }, { 842, 1 }, { 1684, 2 }, { 4000, 2 } })
        EXPECT_NEAR(canvasLayout(style, std::nullopt, { width, 500 }).uiScale, uiScale, 1e-12) << width;
}

TEST(DisplaySizeContaining, FindsTheScreenOfTheCentreElseThePrimaryScreen)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const QRect bounds = primary->geometry();
    const Size size { double(bounds.width()), double(bounds.height()) };
    EXPECT_EQ(displaySizeContaining(Rect(bounds.x() + 10, bounds.y() + 10, 50, 50)), size);
    // This centre is expected to lie on no screen, which must give the primary screen's size and
    // not an empty one.
    EXPECT_EQ(displaySizeContaining(Rect(-100000, -100000, 10, 10)), size);
}

// Qt reads its screens once, at start: the two-screen cases run in a second copy of this binary on
// an offscreen platform configured with a 1600 × 1000 screen and a smaller 960 × 600 one to its right.
namespace {

// Tells the two runs apart: the outer test skips when this is set, so the copy cannot start a
// further copy, and the inner test skips when it is not.
constexpr const char* twoScreensVariable = "PIXORANDA_TWO_SCREENS";

}

TEST(DisplaySizeContaining, PicksTheScreenOfTheCentreAmongSeveral)
{
    if (qEnvironmentVariableIsSet(twoScreensVariable))
        GTEST_SKIP() << "this is the outer half";
    const QString config = test::temporaryHome() + QStringLiteral("/two-screens.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({ "screens": [
        { "name": "LEFT", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 },
        { "name": "RIGHT", "x": 1600, "y": 0, "width": 960, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })");
    // Closing writes out the buffered text, so the copy finds the whole configuration when it
    // starts.
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    environment.insert(QString::fromLatin1(twoScreensVariable), QStringLiteral("1"));
    QProcess inside;
    inside.setProcessEnvironment(environment);
    inside.setProcessChannelMode(QProcess::MergedChannels);
    // The filter has to match the suite name of the test below, or the copy runs nothing.
    inside.start(QCoreApplication::applicationFilePath(), { "--gtest_filter=DisplaySizeOnTwoScreens.*" });
    ASSERT_TRUE(inside.waitForFinished(60000));
    const QByteArray output = inside.readAll();
    EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
    // An exit code of 0 does not prove that the test ran, because a skipped test or a filter
    // without a match also ends with 0. The summary line does.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(DisplaySizeOnTwoScreens, FindsTheScreenThatHoldsTheCentre)
{
    if (!qEnvironmentVariableIsSet(twoScreensVariable))
        GTEST_SKIP() << "runs in the two-screen copy that PicksTheScreenOfTheCentreAmongSeveral starts";
    // The rows below assume both configured screens, so a copy that did not take up the
    // configuration stops here.
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const Size left { 1600, 1000 };
    const Size right { 960, 600 };
    struct Case { Rect rect; Size size; };
    // The centre is the origin plus half the size: 1500 + 400 / 2 = 1700 is on the right screen,
    // 1590 + 20 / 2 = 1600 is that screen's first column, and (2000, 800) lies below its height of
    // 600.
    for (const auto& [rect, size] : std::initializer_list<Case> {
             { { 100, 100, 50, 50 }, left },
             { { 1700, 50, 100, 100 }, right },
             { { 1500, 0, 400, 100 }, right },   // spans both; the centre is on the right
             { { 1590, 10, 20, 20 }, right },    // the centre on the shared edge belongs to the right
             { { 1950, 750, 100, 100 }, left },  // below the small screen: on none, so the primary
             { { -500, -500, 10, 10 }, left },
         })
        EXPECT_EQ(displaySizeContaining(rect), size) << rect.origin.x << "," << rect.origin.y;
}

