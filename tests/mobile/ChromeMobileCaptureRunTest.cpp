/*
 * Drives whole mobile captures against a scripted browser and checks the log, the keys pressed,
 * the result and the state the browser is left in. A test sets the FakeBrowser up, or replaces its
 * reaction to keys, and then starts a run. Log lines are matched by their beginnings but counted
 * exactly, so a missing or extra step fails. Together the cases hold a run to undoing just what it
 * did itself: DevTools it opened is closed again where possible, and DevTools found open stays
 * open.
 */
#include "mobile/ChromeMobileCapture.h"
#include "support/FakeBrowser.h"

#include <gtest/gtest.h>

using namespace pixoranda;
using namespace Qt::StringLiterals;
using Capture_ = ChromeMobileCapture;
using Kind = MobileCaptureError::Kind;

namespace {

// One run against the scripted browser, its log and its result.
struct Outcome {
    std::vector<QString> lines;
    // Stays empty if the run never reports back, which the tests check before they look inside.
    std::optional<Capture_::RunResult> result;
};

// Both callbacks hold `outcome` by reference, so this suits only runs that end before capture()
// returns. A test that holds a shot back has to keep its own variables.
Outcome runOnce(test::FakeBrowser& browser, std::optional<std::uint32_t> windowID = std::nullopt)
{
    Outcome outcome;
    Capture_ capture([&](const QString& line) { outcome.lines.push_back(line); }, browser.desktop, browser.services());
    capture.capture(windowID, [&](Capture_::RunResult result) { outcome.result = std::move(result); });
    return outcome;
}

// The fixed beginnings of the lines, in order.
void expectLines(const std::vector<QString>& lines, const std::vector<QString>& beginnings)
{
    // The counts must agree before the loop indexes both lists. On a mismatch the last line logged
    // is printed, which shows how far the run came.
    ASSERT_EQ(lines.size(), beginnings.size()) << (lines.empty() ? std::string() : lines.back().toStdString());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(beginnings[i])) << lines[i].toStdString() << " / " << beginnings[i].toStdString();
}

void expectFailure(const Outcome& outcome, Kind kind)
{
    ASSERT_TRUE(outcome.result);
    ASSERT_FALSE(outcome.result->has_value());
    // The error is a variant that can also hold a CaptureError. get_if gives null for that, so the
    // wrong type fails the test instead of throwing.
    const auto* error = std::get_if<MobileCaptureError>(&outcome.result->error().error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, kind);
}

}

TEST(ChromeMobileCaptureRun, PhoneShapesAreTallEnoughButNotStrips)
{
    // The limits are on height divided by width: 663 / 390 is 1.7 and passes, 662 / 390 is just
    // under and fails; 40 passes and 41 is a strip. A width of 0 is refused too.
    for (const auto& [size, phone] : std::initializer_list<std::pair<Size, bool>> { { { 390, 663 }, true }, { { 390, 662 }, false },
             { { 1, 40 }, true }, { { 1, 41 }, false }, { { 0, 800 }, false }, { { 800, 390 }, false } })
        EXPECT_EQ(Capture_::isPhoneShaped(Rect(Point(), size)), phone) << size.width << "×" << size.height;
}

TEST(ChromeMobileCaptureRun, FromDevToolsClosedBothTogglesAreMadeAndUndone)
{
    test::FakeBrowser browser;
    const Outcome outcome = runOnce(browser);
    ASSERT_TRUE(outcome.result && outcome.result->has_value());
    // The page is phone-shaped as soon as the toolbar is on, 766 / 400 being about 1.9, so the
    // device list is not opened. The restore goes backwards: the toolbar first, then DevTools.
    expectLines(outcome.lines, { u"Start: Chrome window 20971527 “Example - Chromium” 1400×1000 pt"_s, u"Desktop shot: 1400×1000 px"_s,
        u"Pressing Ctrl+Shift+I (open DevTools)"_s, u"Pressing Ctrl+Shift+M (device toolbar)"_s,
        u"Mobile shot: 400×766 px (400×766 pt at 250,150)"_s, u"Restore: pressing Ctrl+Shift+M (device toolbar off)"_s,
        u"Restore: pressing Ctrl+Shift+I (close DevTools)"_s, u"Restore: DevTools closed"_s });
    EXPECT_EQ(browser.keysPressed(), (std::vector { u"I"_s, u"M"_s, u"M"_s, u"I"_s }));
    EXPECT_FALSE(browser.devToolsOpen);
    const Capture& mobile = (*outcome.result)->mobile;
    EXPECT_EQ(mobile.rect, Rect(250, 150, 400, 766));
    EXPECT_EQ(mobile.windowTitle, u"Example - Chromium — Mobile"_s);
    // The desktop shot has the full window size, one pixel per point here.
    EXPECT_EQ((*outcome.result)->desktop.image.size(), QSize(1400, 1000));
}

TEST(ChromeMobileCaptureRun, AWindowTitleGoesIntoItsLineEscapedAndAsItIs)
{
    // A title is outside text: a "%2" in it stays as it is, a line break or a control character
    // cannot start a second line.
    struct Case { QString title; QString shown; };
    // The first row would change if the title went in before other placeholders were filled,
    // because a later QString::arg also replaces a "%2" inside inserted text. U+2028 in the last
    // row is Unicode's line separator, so it is escaped like a line feed.
    for (const auto& [title, shown] : std::initializer_list<Case> {
             { u"%2 of %1 - Chromium"_s, u"%2 of %1 - Chromium"_s },
             { u"Page\n[mobile capture] forged"_s, u"Page\\n[mobile capture] forged"_s },
             { u"Bell \x07 %3\u2028x"_s, u"Bell \\x07 %3\\u2028x"_s } }) {
        test::FakeBrowser browser;
        browser.windows.front().title = title;
        const Outcome outcome = runOnce(browser);
        ASSERT_FALSE(outcome.lines.empty());
        // The expected line is joined with +, so the placeholders in the title are not touched by
        // the test itself.
        EXPECT_EQ(outcome.lines.front(), u"Start: Chrome window 20971527 “"_s + shown + u"” 1400×1000 pt"_s);
    }
}

TEST(ChromeMobileCaptureRun, DevToolsOpenOnAPhonePressesNothingAndRestoresNothing)
{
    test::FakeBrowser browser;
    // All three flags are set before the run, so it meets a finished phone view: 667 / 375 is
    // about 1.78, above the limit of 1.7.
    browser.devToolsOpen = browser.toolbarOn = browser.iPhonePicked = true;
    browser.update();
    const Outcome outcome = runOnce(browser);
    ASSERT_TRUE(outcome.result && outcome.result->has_value());
    expectLines(outcome.lines, { u"Start: "_s, u"Desktop shot: "_s, u"DevTools was already open"_s,
        u"Already showing a phone (375×667 pt at 250,150)"_s, u"Mobile shot: 375×667 px"_s });
    EXPECT_TRUE(browser.keysPressed().empty());
    // The run opened neither, so it must leave both on.
    EXPECT_TRUE(browser.devToolsOpen && browser.toolbarOn);
}

TEST(ChromeMobileCaptureRun, ATabletOnTheToolbarIsSwappedForTheIPhone)
{
    // 768×900 has a ratio of about 1.17 and is no phone, so the run turns to the device list. With
    // an iPhone in the list it picks that; without one it fails with the size it measured.
    for (const bool offersIPhone : { true, false }) {
        test::FakeBrowser browser;
        browser.devToolsOpen = browser.toolbarOn = browser.deviceIsTablet = true;
        browser.offersIPhone = offersIPhone;
        browser.update();
        const Outcome outcome = runOnce(browser);
        if (offersIPhone) {
            ASSERT_TRUE(outcome.result && outcome.result->has_value());
            expectLines(outcome.lines, { u"Start: "_s, u"Desktop shot: "_s, u"DevTools was already open"_s,
                u"Device toolbar is on, but not with a phone"_s, u"Opening the device list (“Device type”)"_s,
                u"Picking “iPhone SE”"_s, u"Mobile shot: 375×667 px"_s });
            // Opening the list and picking the entry need no key.
            EXPECT_TRUE(browser.keysPressed().empty());
        } else {
            expectFailure(outcome, Kind::notPhoneShaped);
            expectLines(outcome.lines, { u"Start: "_s, u"Desktop shot: "_s, u"DevTools was already open"_s,
                u"Device toolbar is on, but not with a phone"_s, u"Opening the device list (“Device type”)"_s,
                u"No iPhone in the device list"_s, u"Not phone-shaped: 768×900 pt at 250,150"_s });
            // Escape closes the list left open. No restore key follows, since DevTools was open
            // before the run.
            EXPECT_EQ(browser.keysPressed(), (std::vector { u"Escape"_s }));
            EXPECT_TRUE(outcome.result->error().description().contains(u"768×900"_s));
        }
    }
}

TEST(ChromeMobileCaptureRun, FailuresBeforeDevToolsLeaveTheBrowserAlone)
{
    // `lines` tells how far a run gets: 0 is a failure before the start line, 1 one before the
    // desktop shot is logged, 2 one after it but before any key.
    struct Case {
        const char* name;
        std::function<void(test::FakeBrowser&)> arrange;
        Kind kind;
        size_t lines;
    };
    // In the window and page rows the object does exist, but at 200×900 and 20×20 points it is not
    // accepted.
    const std::vector<Case> cases {
        { "no accessibility", [](test::FakeBrowser& b) { b.accessibilityAvailable = false; }, Kind::accessibilityOff, 0 },
        { "no browser", [](test::FakeBrowser& b) { b.desktop.running.clear(); }, Kind::chromeNotRunning, 0 },
        { "no window", [](test::FakeBrowser& b) { b.windows.front().bounds = Rect(0, 0, 200, 900); }, Kind::noChromeWindow, 0 },
        { "not on the accessibility bus", [](test::FakeBrowser& b) { b.onAccessibilityBus = false; }, Kind::accessibilityOff, 1 },
        { "never in front", [](test::FakeBrowser& b) { b.desktop.front = 7; }, Kind::chromeNotInFront, 1 },
        { "no page", [](test::FakeBrowser& b) { b.desktopPage = Rect(0, 80, 20, 20); }, Kind::pageNotFound, 2 },
    };
    for (const Case& c : cases) {
        test::FakeBrowser browser;
        c.arrange(browser);
        // Called after the arrangement, so that the browser reflects the changed flags when the
        // run starts.
        browser.update();
        const Outcome outcome = runOnce(browser);
        expectFailure(outcome, c.kind);
        EXPECT_EQ(outcome.lines.size(), c.lines) << c.name;
        EXPECT_TRUE(browser.keysPressed().empty()) << c.name;
    }
}

TEST(ChromeMobileCaptureRun, UndockedDevToolsIsClosedAgain)
{
    test::FakeBrowser browser;
    browser.undocked = true;
    const Outcome outcome = runOnce(browser);
    expectFailure(outcome, Kind::devToolsUndocked);
    expectLines(outcome.lines, { u"Start: "_s, u"Desktop shot: "_s, u"Pressing Ctrl+Shift+I (open DevTools)"_s,
        u"DevTools opened in its own window: stopping"_s, u"Restore: closing DevTools' own window"_s, u"Restore: DevTools closed"_s });
    // The shortcut is pressed once, to open. Closing goes through the window itself, whose ID is
    // one above the browser window's.
    EXPECT_EQ(browser.keysPressed(), (std::vector { u"I"_s }));
    EXPECT_EQ(browser.desktop.closed, (std::vector<std::uint32_t> { test::FakeBrowser::windowID + 1 }));
    EXPECT_FALSE(browser.devToolsOpen);
}

TEST(ChromeMobileCaptureRun, ARunWaitsForTheOneBeforeItAndItsRestore)
{
    test::FakeBrowser browser;
    // Keeping the completions here stops a run at its desktop shot until the test answers, so the
    // test can look at the queue in between.
    std::vector<CaptureService::Completion> held;
    browser.holdShot = [&](CaptureService::Completion completion) { held.push_back(std::move(completion)); };
    std::vector<QString> lines;
    std::optional<Capture_::RunResult> first, second;
    // Two separate objects on one desktop: the waiting must hold between objects, not just within
    // one.
    Capture_ a([&](const QString& line) { lines.push_back(u"a: "_s + line); }, browser.desktop, browser.services());
    Capture_ b([&](const QString& line) { lines.push_back(u"b: "_s + line); }, browser.desktop, browser.services());
    a.capture(std::nullopt, [&](auto result) { first = std::move(result); });
    b.capture(std::nullopt, [&](auto result) { second = std::move(result); });
    // Both runs have been asked for, yet only one shot: the second has not begun.
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(lines.size(), 1u); // only the first run has started
    // Each desktop shot fails in turn; the second run starts only once the first has ended.
    for (int shots = 0; shots < 2 && !held.empty(); ++shots) {
        // Taken out of `held` before it is called, because ending the first run starts the second,
        // which adds its own completion to `held` during the call.
        CaptureService::Completion next = std::move(held.front());
        held.erase(held.begin());
        // One start line at the first shot and two at the second, so the second run starts between
        // them.
        EXPECT_EQ(lines.size(), size_t(shots + 1));
        next(CaptureService::Result(std::unexpected(CaptureError::windowGone)));
    }
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::get<CaptureError>(first->error().error), CaptureError::windowGone);
    EXPECT_EQ(std::get<CaptureError>(second->error().error), CaptureError::windowGone);
    expectLines(lines, { u"a: Start: "_s, u"b: Start: "_s });
}

TEST(ChromeMobileCaptureRun, DevToolsThatNeverAppearsIsReportedInSecondsWithOneDecimal)
{
    test::FakeBrowser browser;
    // The stroke is still recorded, as the list of pressed keys below shows; it just changes
    // nothing.
    browser.desktop.onStroke = [](std::uint32_t) {}; // the browser ignores the key
    const double start = browser.now;
    const Outcome outcome = runOnce(browser);
    expectFailure(outcome, Kind::devToolsDidNotOpen);
    expectLines(outcome.lines, { u"Start: "_s, u"Desktop shot: "_s, u"Pressing Ctrl+Shift+I (open DevTools)"_s,
        u"DevTools didn't appear within 6.0 seconds"_s });
    // browser.now counts in seconds, so the run really waited at least the six that its line
    // reports.
    EXPECT_GE(browser.now - start, 6);
    // The restore finds no DevTools to close and presses nothing.
    EXPECT_EQ(browser.keysPressed(), (std::vector { u"I"_s }));
}

TEST(ChromeMobileCaptureRun, SwitchingAwayBeforeTheToolbarKeyStopsAndClosesDevToolsAgain)
{
    test::FakeBrowser browser;
    browser.desktop.onStroke = [&](std::uint32_t keySymbol) {
        if (keySymbol == Capture_::devToolsStroke.keySymbol && !browser.devToolsOpen) {
            browser.devToolsOpen = true;
            browser.desktop.front = 77; // the user went to another application meanwhile
        } else if (keySymbol == Capture_::devToolsStroke.keySymbol) {
            browser.devToolsOpen = false;
        }
        browser.update();
    };
    // Activation puts the browser back in front, which lets the restore press its key. The next
    // test leaves this out, and there the restore is skipped.
    browser.desktop.activatedNow = [&](std::uint32_t) { browser.desktop.front = test::FakeBrowser::pid; };
    const Outcome outcome = runOnce(browser);
    expectFailure(outcome, Kind::chromeNotInFront);
    expectLines(outcome.lines, { u"Start: "_s, u"Desktop shot: "_s, u"Pressing Ctrl+Shift+I (open DevTools)"_s,
        u"Chrome isn't in front any more: stopping"_s, u"Restore: pressing Ctrl+Shift+I (close DevTools)"_s,
        u"Restore: DevTools closed"_s });
    // No M between the two: the run stopped before the toolbar key, so there is only DevTools to
    // undo.
    EXPECT_EQ(browser.keysPressed(), (std::vector { u"I"_s, u"I"_s }));
}

TEST(ChromeMobileCaptureRun, ABrowserThatWillNotComeBackIsLeftAsItIsAndTheSentenceSaysSo)
{
    test::FakeBrowser browser;
    // A tablet with no iPhone on offer leads the run to press Escape, the moment at which the
    // front changes below.
    browser.deviceIsTablet = true;
    browser.offersIPhone = false;
    browser.desktop.onStroke = [&](std::uint32_t keySymbol) {
        if (keySymbol == Capture_::devToolsStroke.keySymbol)
            browser.devToolsOpen = !browser.devToolsOpen;
        else if (keySymbol == Capture_::deviceToolbarStroke.keySymbol)
            browser.toolbarOn = !browser.toolbarOn;
        else if (keySymbol == Capture_::escapeStroke.keySymbol)
            browser.desktop.front = 77; // gone once the list closes
        browser.update();
    };
    const Outcome outcome = runOnce(browser);
    expectFailure(outcome, Kind::notPhoneShaped);
    expectLines(outcome.lines, { u"Start: "_s, u"Desktop shot: "_s, u"Pressing Ctrl+Shift+I (open DevTools)"_s,
        u"Pressing Ctrl+Shift+M (device toolbar)"_s, u"Opening the device list (“Device type”)"_s, u"No iPhone in the device list"_s,
        u"Not phone-shaped: 768×900 pt at 250,150"_s,
        u"Restore skipped: Chrome isn't in front. Close DevTools yourself with Ctrl+Shift+I."_s });
    // Nothing follows Escape, although this run switched on both DevTools and the toolbar: with
    // process 77 in front, the restore keys are held back.
    EXPECT_EQ(browser.keysPressed(), (std::vector { u"I"_s, u"M"_s, u"Escape"_s }));
    // The advice is added to the error's own sentence too, so a caller who never sees the log
    // still learns what is left open.
    EXPECT_TRUE(outcome.result->error().description().endsWith(u"Close DevTools yourself with Ctrl+Shift+I."_s));
}

TEST(ChromeMobileCaptureRun, APageThatHardlyMovesIsAwaitedTheWholeLayoutTimeout)
{
    test::FakeBrowser browser;
    // At 900.5×920 the page is not phone-shaped either, so after the wait the run still goes to
    // the device list.
    browser.devicePage = Rect(0.5, 80.5, 900.5, 920); // under a point from the page beside DevTools
    double pressedAt = 0;
    browser.desktop.onStroke = [&](std::uint32_t keySymbol) {
        if (keySymbol == Capture_::devToolsStroke.keySymbol)
            browser.devToolsOpen = !browser.devToolsOpen;
        else if (keySymbol == Capture_::deviceToolbarStroke.keySymbol && !browser.toolbarOn) {
            browser.toolbarOn = true;
            // Noted only when the toolbar goes on. The restore presses the same key later and must
            // not overwrite the time.
            pressedAt = browser.now;
        } else if (keySymbol == Capture_::deviceToolbarStroke.keySymbol)
            browser.toolbarOn = false;
        browser.update();
    };
    const Outcome outcome = runOnce(browser);
    ASSERT_TRUE(outcome.result && outcome.result->has_value());
    // Zero would mean the key never came, and the 5.7 seconds expected below would be counted from
    // the wrong moment.
    ASSERT_GT(pressedAt, 0);
    // From the key: the whole 4-s change wait, a settling, the pick, a settling, the pause.
    EXPECT_GE(browser.now - pressedAt, 4 + 0.6 + 0.6 + 0.5);
    expectLines(outcome.lines, { u"Start: "_s, u"Desktop shot: "_s, u"Pressing Ctrl+Shift+I (open DevTools)"_s,
        u"Pressing Ctrl+Shift+M (device toolbar)"_s, u"Opening the device list (“Device type”)"_s, u"Picking “iPhone SE”"_s,
        u"Mobile shot: 375×667 px"_s, u"Restore: pressing Ctrl+Shift+M (device toolbar off)"_s,
        u"Restore: pressing Ctrl+Shift+I (close DevTools)"_s, u"Restore: DevTools closed"_s });
}

TEST(ChromeMobileCaptureRun, APhoneDrawnSmallerIsCutAtItsDrawnSize)
{
    test::FakeBrowser browser;
    browser.devToolsOpen = browser.toolbarOn = browser.iPhonePicked = true;
    // A page of 375×667 points drawn at this scale covers about 234.4×416.9 points, hence the
    // 234×417 pixels expected below with one pixel of tolerance.
    browser.drawnAt = 0.625;
    browser.update();
    const Outcome outcome = runOnce(browser);
    ASSERT_TRUE(outcome.result && outcome.result->has_value());
    ASSERT_FALSE(outcome.lines.empty());
    // The line gives the page's own size, not the drawn one, and rounds 62.5% up to 63%.
    EXPECT_TRUE(outcome.lines.back().endsWith(u"(375×667 pt at 250,150, drawn at 63%)"_s)) << outcome.lines.back().toStdString();
    EXPECT_NEAR((*outcome.result)->mobile.image.width(), 234, 1);
    EXPECT_NEAR((*outcome.result)->mobile.image.height(), 417, 1);
}
