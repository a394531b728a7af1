/*
 * Drives a real Chromium on an X11 desktop and checks the phone-view capture against it, first one
 * step at a time and then as whole runs. The fixture's tests share one browser, so DevTools, the
 * device toolbar and the chosen phone may still be as an earlier test left them; the other tests
 * launch a browser of their own. Single steps go through test::BrowserSteps, and the static
 * functions of ChromeMobileCapture read the element tree and measure the shots. Whole runs go
 * through runCapture, and their log lines are then compared in order, which shows what was pressed
 * and what was put back.
 */
#include "AccessibilityHarness.h"
#include "capture/AtSpiTreeSource.h"
#include "capture/CaptureService.h"
#include "capture/CaptureWindows.h"
#include "history/ScreenshotHistoryLog.h"
#include "mobile/ChromeMobileCapture.h"
#include "platform/Permissions.h"
#include "support/ChromiumSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace Qt::StringLiterals;
using Capture_ = ChromeMobileCapture;

namespace {

// The test page's header and body. The cut picture has to begin in the first and end in the
// second.
const QColor headerColour(0xf2, 0xa2, 0x3a);
const QColor bodyColour(0x2f, 0x6f, 0xd6);

// Compares channel by channel and lets each differ by up to 7: a red of 0xf2 (242) matches 235 to
// 249. Alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

QString pageURL()
{
    return test::browserPageURL();
}

// The order of the members matters: `capture` is built from `lines` and `desktop`, and `steps`
// from `located` and `capture`. Members are destroyed in reverse, so `steps` goes before what it
// was built from.
class ChromeMobileCaptureX11 : public testing::Test {
protected:
    // A failure before the launch leaves `browser` null, which SetUp checks first.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(test::startAccessibilityBus());
        ASSERT_TRUE(test::startWindowManager());
        browser = test::AccessibleApp::chromium(pageURL());
        ASSERT_TRUE(browser->waitUntilAccessible(30000));
    }
    static void TearDownTestSuite() { browser.reset(); }

    // The browser is shared, but the located window, the log lines and the capture are new for
    // each test.
    void SetUp() override
    {
        ASSERT_TRUE(browser);
        // The lambda keeps what it finds in `located`, and a null result means another try: an
        // accessible application need not have its window listed yet.
        ASSERT_TRUE(test::waitUntil([&] { return (located = test::locate(std::int32_t(browser->pid()))) != nullptr; }, 20000));
        // Optional because it can be built only now that `located` points to something.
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
    // The predicate says what to wait for, not what is returned, so the page is asserted again
    // before it is used.
    const Capture_::WebAreas areas = steps->awaitAreas([](const auto& areas) { return areas.page.has_value(); });
    ASSERT_TRUE(areas.page);
    EXPECT_EQ(areas.page->url, pageURL());
    EXPECT_TRUE(located->window.bounds.contains(areas.page->frame.center()));
    // Holds while this test runs before those that open DevTools in the shared browser. GoogleTest
    // runs a suite in the order written unless told to shuffle.
    EXPECT_FALSE(areas.devTools);
}

TEST_F(ChromeMobileCaptureX11, TheDevToolsShortcutOpensDevToolsBesideThePage)
{
    const Capture_::WebAreas areas = steps->openDevTools();
    ASSERT_TRUE(areas.devTools);
    ASSERT_TRUE(areas.page);
    EXPECT_EQ(areas.page->url, pageURL());
    // `lines` is fed by the capture's log callback, so opening DevTools through the steps must log
    // nothing.
    EXPECT_TRUE(lines.empty());
}

TEST_F(ChromeMobileCaptureX11, TheDeviceToolbarsListOffersTheIPhoneSE)
{
    const std::optional<AXElement> control = steps->turnOnDeviceToolbar();
    ASSERT_TRUE(control);
    EXPECT_EQ(Capture_::axLabels(located->source, *control).front(), u"Device type"_s);
    const std::optional<QString> picked = steps->pickIPhone(*control);
    EXPECT_EQ(picked, u"iPhone SE"_s);
    // The frame is the page's laid-out size, whatever scale DevTools draws it at. The next test
    // depends on that: it measures a picture about 281 pixels wide against this same 375-wide
    // frame.
    const Capture_::WebAreas areas = steps->awaitAreas([](const auto& areas) { return areas.page && areas.page->frame.size == Size(375, 667); });
    ASSERT_TRUE(areas.page);
    EXPECT_EQ(areas.page->frame.size, Size(375, 667));
}

// Chooses 75% in DevTools' own zoom list, takes window shots until the measured scale settles,
// then cuts the phone out of the last shot and checks its size and colours.
TEST_F(ChromeMobileCaptureX11, APageDrawnAtThreeQuartersIsMeasuredAndCut)
{
    const std::optional<AXElement> control = steps->turnOnDeviceToolbar();
    ASSERT_TRUE(control);
    // True for any areas, so this takes the tree as it stands: the shared browser may already show
    // the phone.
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
    // The menu's items are looked for below the pressed control, again and again, since they need
    // not be in the tree as soon as the press returns.
    ASSERT_TRUE(test::waitUntil([&] {
        items = Capture_::findDeviceListControls(located->source, zoom.front(), 8000, itemRoles, percent);
        return !items.empty();
    }, 4000));
    ASSERT_TRUE(located->source.press(items.front()));

    // The page is drawn anew at the smaller size: shots until one shows it.
    std::optional<CaptureService::Result> shot;
    // Settled once two shots in a row measure the same size, below the fit to the window (about 89%)
    // that DevTools drew before.
    double k = 1;
    ASSERT_TRUE(test::waitUntil([&] {
        // Read again in each round, so that the frame belongs to the shot it is measured with.
        areas = Capture_::findWebAreas(located->source, located->axWindow);
        if (!areas.page)
            return false;
        // Without this the wait below would end at once on the shot of the round before.
        shot.reset();
        CaptureService(std::int32_t(QCoreApplication::applicationPid())).captureWindow(located->window, [&](auto result) { shot = result; });
        // Two checks: the optional tells whether the service has answered, the result inside it
        // whether there is a picture.
        if (!test::waitUntil([&] { return shot.has_value(); }, 10000) || !shot->has_value())
            return false;
        // `k` takes the new measure and `previous` the old one. Starting from 1, a first 0.75
        // differs by 0.25 and goes on; a second 0.75 differs by 0 and ends the wait.
        const double previous = std::exchange(k, Capture_::detectPageZoom(**shot, areas.page->frame));
        return k < 0.82 && std::abs(k - previous) < 0.005;
    }, 10000));
    // DevTools draws a soft shadow round the phone; the scan stops a few pixels into it.
    EXPECT_NEAR(k, 0.75, 0.02);
    // `areas`, `shot` and `k` all come from the round that ended the wait, so they fit together.
    const Rect area = Capture_::mobileArea(areas.page->frame, k, located->window.bounds);
    const std::optional<Capture> mobile = Capture_::makeMobileCapture(**shot, located->window.title, area, k);
    ASSERT_TRUE(mobile);
    // 281.25 and 500.25 rounded down. The room allowed above them matches the tolerance on `k`: at
    // 0.77 the page would measure about 289 × 514.
    const int drawnWidth = 281, drawnHeight = 500; // 375 × 667 at 75 %
    EXPECT_GE(mobile->image.width(), drawnWidth);
    EXPECT_LE(mobile->image.width(), drawnWidth + 8);
    EXPECT_GE(mobile->image.height(), drawnHeight);
    EXPECT_LE(mobile->image.height(), drawnHeight + 14);
    // The whole drawn page from its header at the top-left corner to its body at the bottom right.
    const QImage& image = mobile->image;
    EXPECT_TRUE(near(image.pixelColor(2, 2), headerColour)) << image.pixelColor(2, 2).name().toStdString();
    // Counted from the drawn size, not from the image's, because the image may take in a little
    // shadow on the right and at the bottom.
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
    // Raised first, so that the browser is in front when the key stroke is posted.
    ASSERT_TRUE(test::BrowserSteps(*located, capture).raise());
    // Posted directly because openDevTools gives back areas of the browser's own window, where no
    // DevTools area is to appear in this test.
    capture.postKeyStroke(Capture_::devToolsStroke);

    std::optional<WindowInfo> devToolsWindow;
    // Both windows belong to the same browser process, so the process id alone would also match
    // the page's window; the title tells them apart.
    ASSERT_TRUE(test::waitUntil([&] {
        for (const WindowInfo& window : CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly))
            if (window.pid == pid && window.title.value_or(QString()).startsWith(u"DevTools - "_s))
                devToolsWindow = window;
        return devToolsWindow.has_value();
    }, 10000));
    EXPECT_TRUE(devToolsWindow->title->contains(u"browser-page.html"_s)) << devToolsWindow->title->toStdString();
    // Once DevTools shows in a window of its own, the browser window has had every chance to hold it.
    ASSERT_TRUE(test::waitUntil([&] {
        // The windows are listed anew on each try, since the DevTools window may join the tree
        // later than the desktop's window list.
        const std::optional<std::vector<AXElement>> windows = located->source.windows(located->application);
        return windows && std::ranges::any_of(*windows, [&](AXElement window) {
            return window != located->axWindow && Capture_::findWebAreas(located->source, window).devTools.has_value();
        });
    }, 10000));
    const Capture_::WebAreas areas = Capture_::findWebAreas(located->source, located->axWindow);
    ASSERT_TRUE(areas.page);
    EXPECT_EQ(areas.page->url, pageURL());
    EXPECT_FALSE(areas.devTools);
}

namespace {

// A browser of its own, its window listed and, with page accessibility, its page in the tree.
struct OwnBrowser {
    std::unique_ptr<test::AccessibleApp> app;
    std::unique_ptr<test::Located> located;

    // Gives up at the first step that fails and returns false, leaving the assertion to the
    // caller. After a failure `located` may be null, so a caller has to check the result before
    // using it.
    bool start(bool undocked = false, bool pageAccessibility = true)
    {
        if (!test::startAccessibilityBus() || !test::startWindowManager())
            return false;
        // Has to come before the launch, because Chromium decides at its start whether to expose
        // its pages.
        requestPermission(PermissionKind::accessibility);
        app = test::AccessibleApp::chromium(pageURL(), undocked, pageAccessibility);
        if (!app->waitUntilAccessible(30000))
            return false;
        const std::int32_t pid = std::int32_t(app->pid());
        if (!test::waitUntil([&] { return (located = test::locate(pid)) != nullptr; }, 20000))
            return false;
        // Without page accessibility there is no page to wait for, so a located window is enough.
        return !pageAccessibility
            || test::waitUntil([&] { return Capture_::findWebAreas(located->source, located->axWindow).page.has_value(); }, 10000);
    }
};

// A browser of its own with DevTools open and the device toolbar on, for a device to be chosen.
struct BrowserOnDeviceToolbar {
    // `steps` is built from `browser` and `steering`, so it is declared after both and destroyed
    // before them.
    OwnBrowser browser;
    X11ChromeDesktop desktop;
    // Its lines are thrown away, so they cannot mix with those of the capture under test.
    ChromeMobileCapture steering { [](const QString&) {}, desktop };
    std::optional<test::BrowserSteps> steps;
    std::optional<AXElement> deviceList;

    bool start()
    {
        if (!browser.start())
            return false;
        steps.emplace(*browser.located, steering);
        deviceList = steps->turnOnDeviceToolbar();
        return deviceList.has_value();
    }
};

// The real capture with the agent server's limits, keeping its lines.
struct LoggedCapture {
    // Declared before `capture`, whose callback writes into it. The callback holds `this`, so a
    // copy of the struct would still log into the original's lines.
    std::vector<QString> lines;
    ChromeMobileCapture capture { CaptureService(std::int32_t(QCoreApplication::applicationPid())),
        [this](const QString& line) { lines.push_back(line); }, 6, 4 };
};

// Turns the callback into a return value. An empty optional means that no answer came within 30
// seconds; a run that failed still gives a result, with the error in it. The answer can come
// before the restore is done, so tests that look at the restore wait for its line afterwards.
std::optional<Capture_::RunResult> runCapture(ChromeMobileCapture& capture)
{
    std::optional<Capture_::RunResult> result;
    capture.capture(std::nullopt, [&](Capture_::RunResult outcome) { result = std::move(outcome); });
    test::waitUntil([&] { return result.has_value(); }, 30000);
    return result;
}

// As many lines as beginnings, each line beginning with its own.
void expectLines(const std::vector<QString>& lines, std::initializer_list<QString> beginnings)
{
    EXPECT_EQ(lines.size(), beginnings.size()) << QStringList(lines.begin(), lines.end()).join(u" | "_s).toStdString();
    size_t index = 0;
    for (const QString& beginning : beginnings) {
        // A wrong count does not end the check: with three lines and five beginnings, the count
        // fails once and the three lines are still compared.
        if (index < lines.size()) {
            EXPECT_TRUE(lines[index].startsWith(beginning)) << index << ": " << lines[index].toStdString();
        }
        ++index;
    }
}

// The mobile-capture lines the history log file gains from now on.
class HistoryLogFile final {
public:
    // Notes the file's length now, so the object has to exist before the run whose lines it is to
    // find. A file that does not exist yet has size 0 and is later read from its start.
    HistoryLogFile() : m_path(ScreenshotHistoryLog::defaultFilePath().value_or(QString())), m_offset(QFile(m_path).size()) { }

    std::vector<QString> mobileLines() const
    {
        QCoreApplication::processEvents(); // lines posted from elsewhere are written on this thread
        QFile file(m_path);
        std::vector<QString> lines;
        // A log that cannot be opened counts as having no lines, so a waiting test simply asks
        // again.
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_offset))
            return lines;
        const QString tag = u"  [mobile capture]  "_s;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            // Keeps what follows the tag, so a line that ends in "[mobile capture]  Restore:
            // DevTools closed" comes back as "Restore: DevTools closed". Lines without the tag are
            // left out.
            if (const qsizetype at = line.indexOf(tag); at >= 0)
                lines.push_back(line.mid(at + tag.size()));
        }
        return lines;
    }

private:
    // Has to stay above `m_offset`, which is initialised from it.
    QString m_path;
    qint64 m_offset;
};

// A whole run on a browser of its own; its result and log.
struct RealRun {
    // Empty when the browser did not start or the capture gave no answer.
    std::optional<Capture_::RunResult> result;
    std::vector<QString> lines;
};

RealRun runOnRealBrowser(bool undocked, bool pageAccessibility)
{
    RealRun run;
    OwnBrowser browser;
    // A failed start ends the run only if page accessibility was asked for. Without it, a browser
    // that never becomes accessible is part of what is being tried, and the capture runs all the
    // same.
    if (!browser.start(undocked, pageAccessibility) && pageAccessibility)
        return run;
    LoggedCapture logged;
    run.result = runCapture(logged.capture);
    // Whatever the restore says last. Its waits are bounded, but each of its looks walks the
    // browser's tree, which a loaded machine answers slowly: wait for the line itself.
    test::waitUntil([&] { return !logged.lines.empty() && logged.lines.back().startsWith(u"Restore: DevTools"_s); }, 30000);
    run.lines = logged.lines;
    return run;
}

}

TEST(ChromeMobileCaptureRunX11, FromDevToolsClosedBothShotsAndTheBrowserPutBack)
{
    OwnBrowser browser;
    ASSERT_TRUE(browser.start());
    test::Located& located = *browser.located;

    // The capture as the agent server makes it: its lines go to the history log and its file.
    const HistoryLogFile log;
    // Made after `log`, whose offset must be taken before the first line is written.
    const std::unique_ptr<ChromeMobileCapture> capture = ChromeMobileCapture::forAgentServer();
    const std::optional<Capture_::RunResult> result = runCapture(*capture);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->has_value()) << result->error().description().toStdString();
    EXPECT_EQ((*result)->desktop.rect, located.window.bounds);
    const Capture& mobile = (*result)->mobile;
    EXPECT_TRUE(Capture_::isPhoneShaped(mobile.rect)) << Capture_::frameText(mobile.rect).toStdString();
    // The toolbar came up about 400 wide by itself. That was phone-shaped enough, as the lines
    // below show: none of them opens the device list.
    EXPECT_NEAR(mobile.image.width(), 400, 2);
    EXPECT_TRUE(near(mobile.image.pixelColor(3, 3), headerColour));

    // Within the restore's own limits the toolbar is off and DevTools closed again.
    EXPECT_TRUE(test::waitUntil([&] {
        const std::vector<QString> lines = log.mobileLines();
        return !lines.empty() && lines.back().startsWith(u"Restore: DevTools"_s);
    }, 5000));
    // The restore undoes the presses in reverse: the toolbar's shortcut belongs to DevTools, so it
    // has to be pressed before DevTools closes.
    expectLines(log.mobileLines(), { u"Start: Chrome window "_s, u"Desktop shot: "_s, u"Pressing Ctrl+Shift+I (open DevTools)"_s,
                                       u"Pressing Ctrl+Shift+M (device toolbar)"_s, u"Mobile shot: "_s,
                                       u"Restore: pressing Ctrl+Shift+M (device toolbar off)"_s,
                                       u"Restore: pressing Ctrl+Shift+I (close DevTools)"_s, u"Restore: DevTools closed"_s });
    EXPECT_FALSE(Capture_::findWebAreas(located.source, located.axWindow).devTools);

    // DevTools opened again by hand comes without the device toolbar.
    X11ChromeDesktop desktop;
    ChromeMobileCapture steering([](const QString&) {}, desktop);
    test::BrowserSteps steps(located, steering);
    const Capture_::WebAreas reopened = steps.openDevTools();
    ASSERT_TRUE(reopened.devTools);
    // The missing device list proves something only once DevTools has drawn its buttons, so its
    // toolbar button is awaited first.
    ASSERT_TRUE(test::waitUntil([&] { return steps.deviceToolbarButton(reopened.devTools->element).has_value(); }, 8000));
    EXPECT_FALSE(Capture_::findDeviceListPopup(located.source, reopened.devTools->element));
}

TEST(ChromeMobileCaptureRunX11, DevToolsOpenOnAPhonePressesNothingAfterTheRaise)
{
    BrowserOnDeviceToolbar browser;
    ASSERT_TRUE(browser.start());
    ASSERT_EQ(browser.steps->pickIPhone(*browser.deviceList), u"iPhone SE"_s);
    ASSERT_TRUE(browser.steps->awaitAreas([](const auto& areas) { return areas.page && areas.page->frame.size == Size(375, 667); }).page);

    LoggedCapture logged;
    std::vector<QString>& lines = logged.lines;
    ChromeMobileCapture& capture = logged.capture;
    const std::optional<Capture_::RunResult> result = runCapture(capture);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->has_value()) << result->error().description().toStdString();
    // None of these lines is a key press or a restore: DevTools and the phone were there before
    // the run and are left alone.
    expectLines(lines, { u"Start: Chrome window "_s, u"Desktop shot: "_s, u"DevTools was already open"_s, u"Already showing a phone ("_s,
                           u"Mobile shot: "_s });
    EXPECT_TRUE(Capture_::isPhoneShaped((*result)->mobile.rect));

    // No restore: a second run takes its turn after any, and finds the browser as it was.
    lines.clear();
    ASSERT_TRUE(runCapture(capture));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], u"DevTools was already open"_s);
    EXPECT_TRUE(lines[3].startsWith(u"Already showing a phone ("_s)) << lines[3].toStdString();
}

TEST(ChromeMobileCaptureRunX11, ATabletChosenBeforeIsSwappedForTheIPhone)
{
    BrowserOnDeviceToolbar browser;
    ASSERT_TRUE(browser.start());
    ASSERT_TRUE(browser.steps->pickDevice(*browser.deviceList, "ipad mini"));
    // Waits for a frame that is taller than wide and still not a phone's, so that the capture
    // finds the tablet and not the view from before the pick.
    ASSERT_TRUE(browser.steps->awaitAreas([](const auto& areas) {
        return areas.page && !Capture_::isPhoneShaped(areas.page->frame) && areas.page->frame.height() > areas.page->frame.width();
    }).page);

    LoggedCapture logged;
    const std::vector<QString>& lines = logged.lines;
    const std::optional<Capture_::RunResult> result = runCapture(logged.capture);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->has_value()) << result->error().description().toStdString();
    // There is no restore line here either, since DevTools and the toolbar were already on when
    // the run began.
    expectLines(lines, { u"Start: Chrome window "_s, u"Desktop shot: "_s, u"DevTools was already open"_s,
                           u"Device toolbar is on, but not with a phone"_s, u"Opening the device list (“"_s, u"Picking “iPhone SE”"_s,
                           u"Mobile shot: "_s });
    EXPECT_TRUE(Capture_::isPhoneShaped((*result)->mobile.rect));
}

TEST(ChromeMobileCaptureRunX11, UndockedDevToolsFailsAndIsClosedAgain)
{
    const RealRun run = runOnRealBrowser(true, true);
    ASSERT_TRUE(run.result);
    ASSERT_FALSE(run.result->has_value());
    EXPECT_EQ(run.result->error(), (Capture_::Failure { MobileCaptureError::of(MobileCaptureError::Kind::devToolsUndocked) }));
    ASSERT_FALSE(run.lines.empty());
    // A run that fails after opening DevTools still has to close it.
    EXPECT_EQ(run.lines.back(), u"Restore: DevTools closed"_s);
}

TEST(ChromeMobileCaptureRunX11, ABrowserStartedWithoutPageAccessibilityAsksForIt)
{
    const RealRun run = runOnRealBrowser(false, false);
    ASSERT_TRUE(run.result);
    ASSERT_FALSE(run.result->has_value());
    // The run has to name the missing accessibility as its error, and not merely report that it
    // found no page.
    EXPECT_EQ(run.result->error(), (Capture_::Failure { MobileCaptureError::of(MobileCaptureError::Kind::accessibilityOff) }));
}
