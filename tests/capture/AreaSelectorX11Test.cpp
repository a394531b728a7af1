#include "capture/AreaSelector.h"
#include "capture/CaptureService.h"
#include "support/AwaitCapture.h"
#include "support/DesktopPeers.h"
#include "support/FixturePattern.h"
#include "support/FixtureWindow.h"
#include "platform/ScreenGrabber.h"
#include "support/Xdotool.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

using test::xdotool;

struct Outcome {
    int calls = 0;
    std::optional<AreaSelection> selection;
    QElapsedTimer sinceOverlayGone;
    qint64 delay = -1;
};

// Starts the outcome's clock when the first overlay window is hidden.
class HideWatcher final : public QObject {
public:
    explicit HideWatcher(std::shared_ptr<Outcome> outcome) : m_outcome(std::move(outcome)) { }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !m_outcome->sinceOverlayGone.isValid())
            m_outcome->sinceOverlayGone.start();
        return false;
    }

private:
    std::shared_ptr<Outcome> m_outcome;
};

// Starts a selection and waits until its overlay covers the screen.
std::shared_ptr<Outcome> startSelection()
{
    auto outcome = std::make_shared<Outcome>();
    AreaSelector::selectArea([outcome](std::optional<AreaSelection> selection) {
        ++outcome->calls;
        outcome->selection = std::move(selection);
        outcome->delay = outcome->sinceOverlayGone.isValid() ? outcome->sinceOverlayGone.elapsed() : -1;
    });
    EXPECT_TRUE(QTest::qWaitFor([] {
        AreaSelector* selector = AreaSelector::current();
        if (!selector || selector->views().empty())
            return false;
        for (SelectionView* view : selector->views())
            if (!view->windowHandle() || !view->windowHandle()->isExposed())
                return false;
        return true;
    }, 5000));
    auto* watcher = new HideWatcher(outcome);
    for (SelectionView* view : AreaSelector::current()->views()) {
        view->installEventFilter(watcher);
        QObject::connect(view, &QObject::destroyed, watcher, [watcher] { watcher->deleteLater(); });
    }
    QTest::qWait(100); // the pointer and keyboard grabs follow the mapping
    return outcome;
}

// Waits for the one report, then a little longer to see that no second one follows.
void waitForOutcome(Outcome& outcome)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.calls > 0; }, 5000));
    QTest::qWait(150);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(AreaSelector::current(), nullptr);
}

}

TEST(AreaSelector, ADragReturnsTheIntegralRectangleAndThePixelsUnderIt)
{
    const test::FixtureWindow window(QRect(300, 250, 400, 300));
    ASSERT_TRUE(window.isReady());

    auto outcome = startSelection();
    ASSERT_EQ(AreaSelector::current()->views().size(), size_t(QGuiApplication::screens().size()));
    // Drag from bottom-right to top-left: the rectangle is spanned either way.
    xdotool({ "mousemove", "520", "430", "mousedown", "1", "mousemove", "400", "380", "mousemove", "350",
        "300", "mouseup", "1" });
    waitForOutcome(*outcome);
    ASSERT_TRUE(outcome->selection.has_value());
    EXPECT_EQ(outcome->selection->rect, Rect(350, 300, 170, 130));
    EXPECT_GE(outcome->delay, 50); // the report waits 50 ms after the overlay is gone

    // Without a compositor the overlay showed a frozen picture of the screen, and the selection is
    // cut from it.
    const QImage& pixels = outcome->selection->pixels;
    ASSERT_FALSE(pixels.isNull());
    EXPECT_EQ(pixels, test::fixturePattern(window.geometry().size()).copy(50, 50, 170, 130));
}

TEST(AreaSelector, EscapeRightClickAndAThinDragEachCancelOnce)
{
    struct Case {
        const char* name;
        QStringList events;
    };
    for (const auto& [name, events] : std::initializer_list<Case> {
             { "escape", { "key", "Escape" } },
             { "right click", { "mousemove", "600", "500", "click", "3" } },
             { "3-point drag", { "mousemove", "600", "500", "mousedown", "1", "mousemove", "700", "503", "mouseup", "1" } },
             { "click", { "mousemove", "610", "510", "click", "1" } },
         }) {
        SCOPED_TRACE(name);
        auto outcome = startSelection();
        xdotool(events);
        waitForOutcome(*outcome);
        EXPECT_FALSE(outcome->selection.has_value());
    }
}

// What the user dragged over is what the capture holds, to the last edge pixel, whether or not a
// compositing manager draws the screen and whether or not it fades the overlay out.
TEST(AreaSelector, TheCaptureOfADragEqualsTheScreenBeneathWithEveryCompositor)
{
    struct Case {
        const char* name;
        std::optional<bool> fading; // none: no compositor
    };
    for (const auto& [name, fading] : std::initializer_list<Case> { { "no compositor", std::nullopt },
             { "picom", false }, { "picom with fading", true } }) {
        SCOPED_TRACE(name);
        std::optional<test::CompositorProcess> compositor;
        if (fading) {
            compositor.emplace(*fading);
            ASSERT_TRUE(compositor->isReady());
        }
        const test::FixtureWindow window(QRect(300, 250, 480, 320));
        ASSERT_TRUE(window.isReady());

        auto outcome = startSelection();
        QTest::qWait(fading ? 600 : 0); // the overlay has faded in, as it has by the time a person drags
        xdotool({ "mousemove", "310", "260", "mousedown", "1", "mousemove", "500", "400", "mousemove", "770", "560",
            "mouseup", "1" });
        waitForOutcome(*outcome);
        ASSERT_TRUE(outcome->selection.has_value());
        ASSERT_EQ(outcome->selection->rect, Rect(310, 260, 460, 300));

        const CaptureService::Result capture = test::awaitCapture([&](CaptureService::Completion done) {
            CaptureService().captureArea(outcome->selection->rect, std::nullopt, std::move(done), outcome->selection->pixels);
        });
        ASSERT_TRUE(capture.has_value());
        const QImage expected = test::fixturePattern(window.geometry().size()).copy(10, 10, 460, 300);
        ASSERT_EQ(capture->image.size(), expected.size());
        int wrong = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                wrong += capture->image.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(AreaSelector, UnderACompositorTheOverlayShowsTheLiveScreenDimmed)
{
    const test::CompositorProcess compositor(false);
    ASSERT_TRUE(compositor.isReady());
    std::optional<test::FixtureWindow> window(std::in_place, QRect(300, 250, 480, 320));
    ASSERT_TRUE(window->isReady());
    const QPoint probe(400, 300);
    const auto shown = [&probe] { return QColor(ScreenGrabber::shared()->grab(QRect(probe, QSize(1, 1))).pixel(0, 0)); };

    auto outcome = startSelection();
    const QColor beneath = test::fixturePattern(window->geometry().size()).pixelColor(probe - window->geometry().topLeft());
    const QColor dimmed = shown();
    for (const auto& [channel, under, over] : { std::tuple { "red", beneath.red(), dimmed.red() },
             std::tuple { "green", beneath.green(), dimmed.green() }, std::tuple { "blue", beneath.blue(), dimmed.blue() } })
        EXPECT_NEAR(over, under * 0.65, 2) << channel; // black at 35 % over the screen

    window.reset(); // what lies beneath changes, and the overlay shows it
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() != dimmed; }, 2000));
    xdotool({ "key", "Escape" });
    waitForOutcome(*outcome);
}
