#include "AccessibilityHarness.h"
#include "capture/AtSpiTreeSource.h"
#include "capture/CaptureService.h"
#include "capture/CaptureWindows.h"
#include "mobile/ChromeMobileCapture.h"
#include "platform/Permissions.h"
#include "support/ChromiumSession.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace Qt::StringLiterals;
using Capture_ = ChromeMobileCapture;

namespace {

const QColor headerColour(0xf2, 0xa2, 0x3a);
const QColor bodyColour(0x2f, 0x6f, 0xd6);

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

QString pageURL()
{
    return test::browserPageURL();
}

class ChromeMobileCaptureX11 : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(test::startAccessibilityBus());
        ASSERT_TRUE(test::startWindowManager());
        browser = test::AccessibleApp::chromium(pageURL());
        ASSERT_TRUE(browser->waitUntilAccessible(30000));
    }
    static void TearDownTestSuite() { browser.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(browser);
        ASSERT_TRUE(test::waitUntil([&] { return (located = test::locate(std::int32_t(browser->pid()))) != nullptr; }, 20000));
        steps.emplace(*located, capture);
    }

    static inline std::unique_ptr<test::AccessibleApp> browser;
    std::unique_ptr<test::Located> located;
    X11ChromeDesktop desktop;
    std::vector<QString> lines;
    ChromeMobileCapture capture { [this](const QString& line) { lines.push_back(line); }, desktop };
    std::optional<test::BrowserSteps> steps;
};

}

TEST_F(ChromeMobileCaptureX11, FindsTheBrowserItsWindowAndThePage)
{
    EXPECT_EQ(located->chrome.executable, u"/usr/lib/chromium/chromium"_s);
    EXPECT_EQ(located->window.pid, located->chrome.pid);
    EXPECT_GT(located->window.bounds.width(), 1000);
    const Capture_::WebAreas areas = steps->awaitAreas([](const auto& areas) { return areas.page.has_value(); });
    ASSERT_TRUE(areas.page);
    EXPECT_EQ(areas.page->url, pageURL());
    EXPECT_TRUE(located->window.bounds.contains(areas.page->frame.center()));
    EXPECT_FALSE(areas.devTools);
}

TEST_F(ChromeMobileCaptureX11, TheDevToolsShortcutOpensDevToolsBesideThePage)
{
    const Capture_::WebAreas areas = steps->openDevTools();
    ASSERT_TRUE(areas.devTools);
    ASSERT_TRUE(areas.page);
    EXPECT_EQ(areas.page->url, pageURL());
    EXPECT_TRUE(lines.empty());
}

TEST_F(ChromeMobileCaptureX11, TheDeviceToolbarsListOffersTheIPhoneSE)
{
    const std::optional<AXElement> control = steps->turnOnDeviceToolbar();
    ASSERT_TRUE(control);
    EXPECT_EQ(Capture_::axLabels(located->source, *control).front(), u"Device type"_s);
    const std::optional<QString> picked = steps->pickIPhone(*control);
    EXPECT_EQ(picked, u"iPhone SE"_s);
    const Capture_::WebAreas areas = steps->awaitAreas([](const auto& areas) { return areas.page && areas.page->frame.size == Size(375, 667); });
    ASSERT_TRUE(areas.page);
    EXPECT_EQ(areas.page->frame.size, Size(375, 667));
}

TEST_F(ChromeMobileCaptureX11, APageDrawnAtThreeQuartersIsMeasuredAndCut)
{
    const std::optional<AXElement> control = steps->turnOnDeviceToolbar();
    ASSERT_TRUE(control);
    Capture_::WebAreas areas = steps->awaitAreas([](const auto&) { return true; });
    if (!areas.page || areas.page->frame.size != Size(375, 667)) {
        ASSERT_EQ(steps->pickIPhone(*control), u"iPhone SE"_s);
    }
    areas = steps->awaitAreas([](const auto& areas) { return areas.devTools && areas.page && areas.page->frame.size == Size(375, 667); });
    ASSERT_TRUE(areas.devTools);
    const std::string_view zoomRoles[] { "AXPopUpButton" };
    const std::string_view zoomKeywords[] { "zoom" };
    const std::vector<AXElement> zoom = Capture_::findDeviceListControls(located->source, areas.devTools->element, 8000, zoomRoles, zoomKeywords);
    ASSERT_FALSE(zoom.empty());
    ASSERT_TRUE(located->source.press(zoom.front()));
    const std::string_view itemRoles[] { "AXMenuItem" };
    const std::string_view percent[] { "75%" };
    std::vector<AXElement> items;
    ASSERT_TRUE(test::waitUntil([&] {
        items = Capture_::findDeviceListControls(located->source, zoom.front(), 8000, itemRoles, percent);
        return !items.empty();
    }, 4000));
    ASSERT_TRUE(located->source.press(items.front()));
    QTest::qWait(1500); // the page is drawn anew at the smaller size

    areas = steps->awaitAreas([](const auto& areas) { return areas.page.has_value(); });
    ASSERT_TRUE(areas.page);
    std::optional<CaptureService::Result> shot;
    CaptureService(std::int32_t(QCoreApplication::applicationPid())).captureWindow(located->window, [&](auto result) { shot = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shot.has_value(); }, 10000));
    ASSERT_TRUE(shot->has_value());

    const double k = Capture_::detectPageZoom(**shot, areas.page->frame);
    // DevTools draws a soft shadow round the phone; the scan stops a few pixels into it.
    EXPECT_NEAR(k, 0.75, 0.02);
    const Rect area = Capture_::mobileArea(areas.page->frame, k, located->window.bounds);
    const std::optional<Capture> mobile = Capture_::makeMobileCapture(**shot, located->window.title, area, k);
    ASSERT_TRUE(mobile);
    const int drawnWidth = 281, drawnHeight = 500; // 375 × 667 at 75 %
    EXPECT_GE(mobile->image.width(), drawnWidth);
    EXPECT_LE(mobile->image.width(), drawnWidth + 8);
    EXPECT_GE(mobile->image.height(), drawnHeight);
    EXPECT_LE(mobile->image.height(), drawnHeight + 14);
    // The whole drawn page from its header at the top-left corner to its body at the bottom right.
    const QImage& image = mobile->image;
    EXPECT_TRUE(near(image.pixelColor(2, 2), headerColour)) << image.pixelColor(2, 2).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(drawnWidth - 3, drawnHeight - 3), bodyColour));
    EXPECT_TRUE(mobile->windowTitle->endsWith(u" — Mobile"_s));
}

TEST(ChromeMobileCaptureUndockedX11, DevToolsInItsOwnWindowLeavesNoDevToolsAreaInTheBrowserWindow)
{
    ASSERT_TRUE(test::startAccessibilityBus());
    ASSERT_TRUE(test::startWindowManager());
    const std::unique_ptr<test::AccessibleApp> browser = test::AccessibleApp::chromium(pageURL(), true);
    ASSERT_TRUE(browser->waitUntilAccessible(30000));
    const std::int32_t pid = std::int32_t(browser->pid());
    std::unique_ptr<test::Located> located;
    ASSERT_TRUE(test::waitUntil([&] { return (located = test::locate(pid)) != nullptr; }, 20000));
    X11ChromeDesktop desktop;
    ChromeMobileCapture capture([](const QString&) {}, desktop);
    ASSERT_TRUE(test::BrowserSteps(*located, capture).raise());
    capture.postKeyStroke(Capture_::devToolsStroke);

    std::optional<WindowInfo> devToolsWindow;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const WindowInfo& window : CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly))
            if (window.pid == pid && window.title.value_or(QString()).startsWith(u"DevTools - "_s))
                devToolsWindow = window;
        return devToolsWindow.has_value();
    }, 10000));
    EXPECT_TRUE(devToolsWindow->title->contains(u"browser-page.html"_s)) << devToolsWindow->title->toStdString();
    QTest::qWait(1000);
    const Capture_::WebAreas areas = Capture_::findWebAreas(located->source, located->axWindow);
    ASSERT_TRUE(areas.page);
    EXPECT_EQ(areas.page->url, pageURL());
    EXPECT_FALSE(areas.devTools);
}

TEST(ChromeMobileCaptureRunX11, FromDevToolsClosedBothShotsAndTheBrowserPutBack)
{
    ASSERT_TRUE(test::startAccessibilityBus());
    ASSERT_TRUE(test::startWindowManager());
    requestPermission(PermissionKind::accessibility);
    const std::unique_ptr<test::AccessibleApp> browser = test::AccessibleApp::chromium(pageURL());
    ASSERT_TRUE(browser->waitUntilAccessible(30000));
    const std::int32_t pid = std::int32_t(browser->pid());
    std::unique_ptr<test::Located> located;
    ASSERT_TRUE(test::waitUntil([&] { return (located = test::locate(pid)) != nullptr; }, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return Capture_::findWebAreas(located->source, located->axWindow).page.has_value(); }, 10000));

    std::vector<QString> lines;
    ChromeMobileCapture capture(CaptureService(std::int32_t(QCoreApplication::applicationPid())),
        [&](const QString& line) { lines.push_back(line); }, 6, 4);
    std::optional<Capture_::RunResult> result;
    capture.capture(std::nullopt, [&](Capture_::RunResult outcome) { result = std::move(outcome); });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 30000));
    ASSERT_TRUE(result->has_value()) << result->error().description().toStdString();
    EXPECT_EQ((*result)->desktop.rect, located->window.bounds);
    const Capture& mobile = (*result)->mobile;
    EXPECT_TRUE(Capture_::isPhoneShaped(mobile.rect)) << Capture_::frameText(mobile.rect).toStdString();
    EXPECT_NEAR(mobile.image.width(), 400, 2);
    EXPECT_TRUE(near(mobile.image.pixelColor(3, 3), headerColour));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_TRUE(lines[2].startsWith(u"Pressing Ctrl+Shift+I"_s));
    EXPECT_TRUE(lines[3].startsWith(u"Pressing Ctrl+Shift+M"_s));
    EXPECT_TRUE(lines[4].startsWith(u"Mobile shot: "_s));

    // The restore closes the toolbar and DevTools again.
    EXPECT_TRUE(test::waitUntil([&] { return !lines.empty() && lines.back() == u"Restore: DevTools closed"_s; }, 8000))
        << lines.back().toStdString();
    EXPECT_FALSE(Capture_::findWebAreas(located->source, located->axWindow).devTools);
}

namespace {

// A whole run on a browser of its own; its result and log.
struct RealRun {
    std::optional<Capture_::RunResult> result;
    std::vector<QString> lines;
};

RealRun runOnRealBrowser(bool undocked, bool pageAccessibility)
{
    RealRun run;
    if (!test::startAccessibilityBus() || !test::startWindowManager())
        return run;
    requestPermission(PermissionKind::accessibility);
    const std::unique_ptr<test::AccessibleApp> browser = test::AccessibleApp::chromium(pageURL(), undocked, pageAccessibility);
    if (!browser->waitUntilAccessible(30000))
        return run;
    const std::int32_t pid = std::int32_t(browser->pid());
    // The window must be listed, and its page loaded, before the run looks for them.
    std::unique_ptr<test::Located> located;
    test::waitUntil([&] { return (located = test::locate(pid)) != nullptr; }, 20000);
    if (located && pageAccessibility)
        test::waitUntil([&] { return Capture_::findWebAreas(located->source, located->axWindow).page.has_value(); }, 10000);
    ChromeMobileCapture capture(CaptureService(std::int32_t(QCoreApplication::applicationPid())),
        [&](const QString& line) { run.lines.push_back(line); }, 6, 4);
    capture.capture(std::nullopt, [&](Capture_::RunResult outcome) { run.result = std::move(outcome); });
    test::waitUntil([&] { return run.result.has_value(); }, 30000);
    // Whatever the restore says last, within its limits.
    test::waitUntil([&] { return !run.lines.empty() && run.lines.back().startsWith(u"Restore: DevTools"_s); }, 6000);
    return run;
}

}

TEST(ChromeMobileCaptureRunX11, UndockedDevToolsFailsAndIsClosedAgain)
{
    const RealRun run = runOnRealBrowser(true, true);
    ASSERT_TRUE(run.result);
    ASSERT_FALSE(run.result->has_value());
    EXPECT_EQ(run.result->error(), (Capture_::Failure { MobileCaptureError::of(MobileCaptureError::Kind::devToolsUndocked) }));
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), u"Restore: DevTools closed"_s);
}

TEST(ChromeMobileCaptureRunX11, ABrowserStartedWithoutPageAccessibilityAsksForIt)
{
    const RealRun run = runOnRealBrowser(false, false);
    ASSERT_TRUE(run.result);
    ASSERT_FALSE(run.result->has_value());
    EXPECT_EQ(run.result->error(), (Capture_::Failure { MobileCaptureError::of(MobileCaptureError::Kind::accessibilityOff) }));
}
