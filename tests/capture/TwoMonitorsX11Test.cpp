// Captures and selections across two monitors, on an X server of the test's own split into two
// RandR monitors.
#include "capture/AreaSelector.h"
#include "capture/CaptureService.h"
#include "platform/Monitor.h"
#include "support/AwaitCapture.h"
#include "support/DisplayOfItsOwn.h"
#include "support/FixturePattern.h"
#include "support/FixtureWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;
using test::awaitCapture;

using test::runsInside;

TEST(TwoMonitors, CapturesAndSelectionsKeepToOneMonitor)
{
    if (runsInside())
        GTEST_SKIP() << "this is the outer half";
    test::DisplayOfItsOwn display(QStringLiteral("2560x800"));
    ASSERT_TRUE(display.isReady());
    // Each geometry reads width in pixels/millimetres, height likewise, then the offset. The
    // server has one output, named "screen", which LEFT takes; RIGHT is declared with "none"
    // because no output is left for it.
    EXPECT_TRUE(display.run(QStringLiteral("xrandr"), { "--setmonitor", "LEFT", "1280/338x800/211+0+0", "screen" }));
    EXPECT_TRUE(display.run(QStringLiteral("xrandr"), { "--setmonitor", "RIGHT", "1280/338x800/211+1280+0", "none" }));
    // The inner run has to start after both monitors are set, since it reads its screens at
    // startup.
    display.expectInsideTestsPass(QStringLiteral("TwoMonitorsInside.*"));
}

// A skip or a failed assertion in SetUp keeps the test body from running, so the tests below can
// rely on exactly two screens.
class TwoMonitorsInside : public testing::Test {
protected:
    void SetUp() override
    {
        if (!runsInside())
            GTEST_SKIP() << "runs on the two-monitor server that TwoMonitors starts";
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
    }
};

TEST_F(TwoMonitorsInside, QtsScreensFindTheirMonitors)
{
    const std::vector<Monitor> monitors = Monitor::list();
    ASSERT_EQ(monitors.size(), 2u);
    for (QScreen* screen : QGuiApplication::screens()) {
        const std::optional<Monitor> monitor = Monitor::forScreen(*screen, monitors);
        ASSERT_TRUE(monitor.has_value()) << screen->name().toStdString();
        EXPECT_EQ(monitor->name, screen->name());
        // Both monitors are 1280 by 800, so only the offset in the geometry tells a swapped pair
        // apart.
        EXPECT_EQ(monitor->geometry, screen->geometry());
    }
}

TEST_F(TwoMonitorsInside, AnAreaReachingIntoTheSecondDisplayIsClippedToTheFirst)
{
    const test::FixtureWindow window(QRect(1000, 100, 600, 400));
    ASSERT_TRUE(window.isReady());
    // The middle (1200, 300) lies on the left monitor, which ends at x = 1280.
    const CaptureService::Result result = awaitCapture([](CaptureService::Completion done) {
        CaptureService().captureArea(Rect(900, 150, 600, 300), std::nullopt, done);
    });
    ASSERT_TRUE(result.has_value());
    // The area spans x 900 to 1500 and is cut at 1280, which leaves 380. The window begins at
    // 1000, so the first 100 columns of the image lie beside it.
    EXPECT_EQ(result->rect, Rect(1000 - 100, 150, 380, 300));
    const QImage pattern = test::fixturePattern(window.geometry().size());
    ASSERT_EQ(result->image.size(), QSize(380, 300));
    // Of the window, 280 columns fit before the monitor's edge. The area starts at y 150 and the
    // window at 100, hence row 50 of the pattern.
    EXPECT_EQ(result->image.copy(100, 0, 280, 300), pattern.copy(0, 50, 280, 300));

    // The second display by index is the right monitor.
    const CaptureService::Result right
        = awaitCapture([](CaptureService::Completion done) { CaptureService().captureDisplay(1, done); });
    ASSERT_TRUE(right.has_value());
    EXPECT_EQ(right->rect, Rect(1280, 0, 1280, 800));
    // The window's other 320 columns continue at the left edge of the right monitor, from pattern
    // column 280, and at y 100 because this capture starts at the top.
    EXPECT_EQ(right->image.copy(0, 100, 320, 400), pattern.copy(280, 0, 320, 400));
    // The display under the pointer is the one the pointer is on, not the primary one.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { "mousemove", "1900", "300" }), 0);
    const CaptureService::Result underPointer
        = awaitCapture([](CaptureService::Completion done) { CaptureService().captureDisplayUnderPointer(done); });
    ASSERT_TRUE(underPointer.has_value());
    EXPECT_EQ(underPointer->rect, Rect(1280, 0, 1280, 800));
    // A display capture carries the monitor's name as its window title.
    EXPECT_EQ(underPointer->windowTitle, QStringLiteral("RIGHT"));

    const CaptureService::Result gone
        = awaitCapture([](CaptureService::Completion done) { CaptureService().captureDisplay(2, done); });
    ASSERT_FALSE(gone.has_value());
    // Index 2 is one past the last monitor. awaitCapture returns this same error when no report
    // arrives, but its own expectations fail then, so the two cannot be confused.
    EXPECT_EQ(gone.error(), CaptureError::displayGone);
}

TEST_F(TwoMonitorsInside, ADragIsClampedToTheScreenItStartedOn)
{
    // The outer optional tells whether the callback ran, the inner one whether it brought a
    // selection. It is shared so that the callback can still write to it if an assertion ends the
    // test early.
    auto selection = std::make_shared<std::optional<std::optional<AreaSelection>>>();
    AreaSelector::selectArea([selection](std::optional<AreaSelection> result) { *selection = std::move(result); });
    // There is one view for each screen, and the drag must wait for both.
    ASSERT_TRUE(QTest::qWaitFor([] { return AreaSelector::current() && AreaSelector::current()->views().size() == 2; }, 5000));
    QTest::qWait(300);
    // xdotool sends real pointer input through the X server. The button goes down on the left
    // monitor and comes up at (1500, 500) on the right one.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { "mousemove", "1100", "300", "mousedown", "1", "mousemove", "1400", "400", "mousemove", "1500", "500", "mouseup", "1" }), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selection->has_value(); }, 5000));
    ASSERT_TRUE(selection->value().has_value());
    // The width stops at the left monitor's edge, 1280 - 1100 = 180; the height follows the
    // pointer, 500 - 300 = 200.
    EXPECT_EQ(selection->value()->rect, Rect(1100, 300, 180, 200));
}

// A capture of one display hides our windows on it, and leaves those on the other display alone.
TEST_F(TwoMonitorsInside, ADisplayCaptureHidesOnlyOurWindowsOnThatDisplay)
{
    struct Watched {
        std::unique_ptr<QWidget> window;
        int hidden = 0;
    };
    std::vector<Watched> ours;
    for (const QRect& geometry : { QRect(200, 200, 300, 200), QRect(1500, 200, 300, 200) }) {
        auto window = std::make_unique<QWidget>();
        // Bypassing the window manager keeps each window at the geometry set here, which puts one
        // wholly on each monitor.
        window->setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window->setGeometry(geometry);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ours.push_back({ std::move(window), 0 });
    }
    // Counts hide events without disturbing them: eventFilter returns false, so the window still
    // handles each one.
    class HideCounter final : public QObject {
    public:
        explicit HideCounter(int& count) : m_count(count) { }
        bool eventFilter(QObject*, QEvent* event) override
        {
            m_count += event->type() == QEvent::Hide;
            return false;
        }

    private:
        int& m_count;
    };
    std::vector<std::unique_ptr<HideCounter>> counters;
    // The counters keep references into the elements of ours, so this loop runs only after the
    // vector is full; growing it later would leave them dangling. Being declared after ours, the
    // counters are also destroyed first, and Qt drops their filters before the windows go.
    for (Watched& watched : ours) {
        counters.push_back(std::make_unique<HideCounter>(watched.hidden));
        watched.window->installEventFilter(counters.back().get());
    }

    const CaptureService::Result left
        = awaitCapture([](CaptureService::Completion done) { CaptureService().captureDisplay(0, done); });
    ASSERT_TRUE(left.has_value());
    // The count proves that the window was hidden during the capture, since it is visible again by
    // the time the result is in.
    EXPECT_EQ(ours[0].hidden, 1) << "the window on the captured display";
    EXPECT_EQ(ours[1].hidden, 0) << "the window on the other display";
    for (const Watched& watched : ours)
        EXPECT_TRUE(watched.window->isVisible());
}
