/*
 * Exercises ChromeMobileCapture against an in-memory accessibility tree and a fake desktop, so no
 * browser has to run. The tests go from picking the browser process and its window, through
 * matching that window to an accessibility element and splitting its web areas into page and
 * DevTools, to finding the device list and an iPhone entry in it. The lookups are static
 * functions, mostly checked with tables of cases whose boundary values pin the exact limits. The
 * last tests build a capture object and check focus, key strokes and the delayed result of raising
 * a window, which needs a running Qt event loop.
 */
#include "mobile/ChromeMobileCapture.h"
#include "support/FakeAXTree.h"
#include "support/FakeChromeDesktop.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

using namespace pixoranda;
using namespace Qt::StringLiterals;
using Capture_ = ChromeMobileCapture;
using RunningApplication = ChromeDesktop::RunningApplication;

namespace {

const QString chromium = u"/usr/lib/chromium/chromium"_s;
const QString chromeStable = u"/opt/google/chrome/chrome"_s;
const QString chromeBeta = u"/opt/google/chrome-beta/chrome"_s;
const QString chromeUnstable = u"/opt/google/chrome-unstable/chrome"_s;

// Arguments left out stay nullopt, which stands for an attribute the element doesn't have, as
// distinct from one that is present but blank.
AXAttributes labelled(const QString& role, std::optional<QString> title, std::optional<QString> description = {},
                      std::optional<QString> value = {})
{
    AXAttributes attributes;
    attributes.role = role;
    attributes.title = std::move(title);
    attributes.description = std::move(description);
    attributes.value = std::move(value);
    return attributes;
}

// A chain of groups `depth` levels below `root`; returns the deepest.
AXElement chain(test::FakeAXTree& tree, AXElement root, int depth)
{
    // With depth 0 the loop doesn't run and the root itself comes back. Something added below the
    // result therefore sits at depth + 1, counting the root as 0.
    AXElement parent = root;
    for (int level = 0; level < depth; ++level)
        parent = tree.add(u"AXGroup"_s, Rect(0, 0, 100, 100), parent);
    return parent;
}

// The URL is set on the tree's node after the element is added, because it is kept beside the
// attributes and not among them. A frame of nullopt gives an area whose position can't be read.
AXElement addWebArea(test::FakeAXTree& tree, AXElement parent, std::optional<Rect> frame, std::optional<QString> url)
{
    const AXElement area = tree.add(u"AXWebArea"_s, frame, parent);
    tree.node(area).url = std::move(url);
    return area;
}

}

// Being active only counts for a browser: in the third case the active xterm is ignored and the
// inactive process 3 is chosen. With several browsers and none active, list order decides,
// whatever the channel. A path that merely begins like a browser's, or an empty one, doesn't
// match.
TEST(ChromeMobileCaptureFindApp, TheActiveBrowserWinsElseTheFirstInOrder)
{
    struct Case {
        const char* name;
        std::vector<RunningApplication> running;
        std::optional<std::int32_t> chosen;
    };
    const std::vector<Case> cases {
        { "the second active", { { 1, chromeStable, false }, { 2, chromeUnstable, true } }, 2 },
        { "none active", { { 1, chromeBeta, false }, { 2, chromium, false } }, 1 },
        { "another application active", { { 7, u"/usr/bin/xterm"_s, true }, { 3, chromium, false } }, 3 },
        { "every channel", { { 1, chromeStable, false }, { 2, chromeBeta, false }, { 3, chromeUnstable, false } }, 1 },
        { "no browser", { { 7, u"/usr/bin/xterm"_s, true } }, std::nullopt },
        { "names compared exactly", { { 4, u"/usr/lib/chromium/chromium-sandbox"_s, true }, { 5, QString(), false } }, std::nullopt },
    };
    for (const Case& c : cases) {
        const auto found = Capture_::findChromeApp(c.running);
        EXPECT_EQ(found ? std::optional(found->pid) : std::nullopt, c.chosen) << c.name;
    }
}

// A window qualifies when it belongs to the process, lies at level 0 and is wider than 200 points.
// An asked id that fails any of these, or isn't in the list, is no error: the choice falls back to
// the first qualifying window, here 5. Asking for 6 shows that a qualifying window is honoured
// even when another one is ahead of it.
TEST(ChromeMobileCaptureWindowChoice, TheAskedWindowWhenItQualifiesElseTheFrontOne)
{
    const std::int32_t chrome = 40;
    auto window = [](std::uint32_t id, std::int32_t pid, Rect bounds, int level = 0) {
        return WindowInfo { id, pid, bounds, level, std::nullopt, u"Page"_s };
    };
    // The order matters: the list runs from front to back, so 5 is in front of 6.
    const std::vector<WindowInfo> windows {
        window(1, 99, Rect(0, 0, 1200, 900)),   // another application
        window(2, chrome, Rect(0, 0, 150, 900)), // too narrow
        window(3, chrome, Rect(0, 0, 200, 900)), // exactly 200 is too narrow
        window(4, chrome, Rect(0, 0, 900, 900), 3), // kept above
        window(5, chrome, Rect(10, 10, 1200, 800)),
        window(6, chrome, Rect(20, 20, 1000, 700)),
    };
    struct Case {
        std::optional<std::uint32_t> asked;
        std::optional<std::uint32_t> chosen;
    };
    for (const auto& [asked, chosen] : std::initializer_list<Case> {
             { std::nullopt, 5 }, { 6, 6 }, { 2, 5 }, { 3, 5 }, { 4, 5 }, { 1, 5 }, { 12345, 5 } }) {
        const auto found = Capture_::chooseChromeWindow(windows, chrome, asked);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, chosen) << asked.value_or(0);
    }
    // Each of the first four windows breaks one rule, so there is nothing to fall back to and the
    // result is empty.
    EXPECT_FALSE(Capture_::chooseChromeWindow(std::span(windows).first(4), chrome, std::nullopt));
}

// The distance is the sum of the absolute differences in x, y, width and height. For the first
// case that is 10 + 10 + 20 + 19.9 = 59.9, which matches; a height of 1020 makes it 60, which
// doesn't, as the limit is exclusive. In the tie both frames are 1 away, so a later window must be
// strictly closer to replace an earlier one.
TEST(ChromeMobileCaptureWindowMatch, TheClosestWindowUnderSixtyPointsTheEarlierOnTies)
{
    const Rect bounds(100, 50, 1400, 1000);
    struct Case {
        const char* name;
        std::vector<std::optional<Rect>> frames;
        std::optional<size_t> matched;
    };
    const std::vector<Case> cases {
        { "59.9 away in all", { Rect(110, 60, 1420, 1019.9) }, 0 },
        { "60 away in all", { Rect(110, 60, 1420, 1020) }, std::nullopt },
        { "a tie keeps the earlier", { Rect(101, 50, 1400, 1000), Rect(99, 50, 1400, 1000) }, 0 },
        { "the closer later one", { Rect(140, 50, 1400, 1000), Rect(100, 51, 1400, 1000) }, 1 },
        { "small popups are not the window", { Rect(203, 75, 1230, 88), Rect(100, 50, 1400, 1000), Rect(203, 75, 1230, 89) }, 1 },
        { "an unreadable first frame", { std::nullopt, Rect(100, 50, 1400, 1000) }, 1 },
        { "a single unreadable frame", { std::nullopt }, std::nullopt },
    };
    for (const Case& c : cases) {
        test::FakeAXTree tree;
        const AXElement application = tree.addApplication(7);
        std::vector<AXElement> windows;
        for (const std::optional<Rect>& frame : c.frames) {
            windows.push_back(tree.add(u"AXWindow"_s, frame));
            tree.addWindow(application, windows.back());
        }
        // Element handles are compared, not frames, so the tie case really tells the two equally
        // distant windows apart.
        const std::optional<AXElement> matched = Capture_::matchAXWindow(tree, application, bounds);
        EXPECT_EQ(matched, c.matched ? std::optional(windows[*c.matched]) : std::nullopt) << c.name;
    }
    test::FakeAXTree empty;
    EXPECT_FALSE(Capture_::matchAXWindow(empty, empty.addApplication(7), bounds));
    // An unreadable frame counts as the largest double, so it loses to a readable one and can't
    // pass the 60 point limit, even as the only window.
    EXPECT_EQ(Capture_::frameDistance(std::nullopt, bounds), std::numeric_limits<double>::max());
}

TEST(ChromeMobileCaptureManualAccessibility, AsksTheApplicationOfTheProcess)
{
    test::FakeAXTree tree;
    const AXElement application = tree.addApplication(40);
    EXPECT_EQ(Capture_::manualAccessibility(tree, 40), application);
    // The fake notes which elements were asked, so this shows a single request, made to the
    // application element and not to one of its windows. A process without an application element
    // gives an empty result.
    EXPECT_EQ(tree.manualAccessibility, (std::vector { application }));
    EXPECT_FALSE(Capture_::manualAccessibility(tree, 41));
}

// Depth is counted from the window as 0. Below a chain of 29 groups the page sits at depth 30 and
// is found; below 30 groups the other area sits at 31 and isn't. That deeper area is larger than
// the page, so it would be returned as the page if the walk reached it.
TEST(ChromeMobileCaptureWebAreas, AreasOverTwentyPointsFoundToDepthThirtyAndNeverEntered)
{
    test::FakeAXTree tree;
    const AXElement window = tree.add(u"AXWindow"_s, Rect(0, 0, 1400, 1000));
    const AXElement page = addWebArea(tree, chain(tree, window, 29), Rect(0, 80, 900, 900), u"file:///page.html"_s);
    addWebArea(tree, page, Rect(10, 100, 500, 500), u"https://inner.example/"_s); // inside the page: never entered
    addWebArea(tree, chain(tree, window, 30), Rect(0, 80, 1400, 920), u"https://too.deep/"_s);
    // An element whose attributes cannot be read at all is passed over.
    AXAttributes unreadableRole;
    // The element has a list of children but no role. The walk must still go on to those children,
    // since the DevTools area hangs below it.
    unreadableRole.children.emplace();
    const AXElement anonymous = tree.add(std::move(unreadableRole), window);
    const AXElement devTools = addWebArea(tree, anonymous, Rect(900, 80, 500, 900),
        u"devtools://devtools/bundled/devtools_app.html?targetType=tab"_s);

    const Capture_::WebAreas areas = Capture_::findWebAreas(tree, window);
    ASSERT_TRUE(areas.page);
    EXPECT_EQ(areas.page->element, page);
    EXPECT_EQ(areas.page->frame, Rect(0, 80, 900, 900));
    EXPECT_EQ(areas.page->url, u"file:///page.html"_s);
    ASSERT_TRUE(areas.devTools);
    EXPECT_EQ(areas.devTools->element, devTools);
    // The inner area is smaller than the page and couldn't win anyway, so the result alone
    // wouldn't show whether the page was entered. The fake's record of elements read does.
    EXPECT_FALSE(tree.read.contains(tree.node(page).attributes.children->front()));
}

// Both limits are exclusive and apply to each side separately: 20 by 90000 is refused despite its
// large surface, while 20.1 by 21 is accepted. An area without a readable frame is left out, and
// its failure message shows -1 as the width.
TEST(ChromeMobileCaptureWebAreas, AnAreaCountsWhenBothSidesAreOverTwentyPoints)
{
    struct Case {
        std::optional<Rect> frame;
        bool found;
    };
    for (const auto& [frame, found] : std::initializer_list<Case> { { Rect(0, 0, 20, 90000), false }, { Rect(0, 0, 90000, 20), false },
             { Rect(0, 0, 20.1, 21), true }, { std::nullopt, false } }) {
        test::FakeAXTree tree;
        const AXElement window = tree.add(u"AXWindow"_s, Rect(0, 0, 1400, 1000));
        addWebArea(tree, window, frame, u"https://example.org/"_s);
        EXPECT_EQ(Capture_::findWebAreas(tree, window).page.has_value(), found) << (frame ? frame->width() : -1);
    }
}

// The window and the web area count as well. With 2998 groups the area is element 1 + 2998 + 1 =
// 3000 and is still read; with 2999 it would be number 3001 and is missed. The read count confirms
// that the walk stops at 3000 instead of reading on and dropping the result.
TEST(ChromeMobileCaptureWebAreas, TheWalkStopsAtItsThreeThousandthElement)
{
    for (const auto& [groups, found] : std::initializer_list<std::pair<int, bool>> { { 2998, true }, { 2999, false } }) {
        test::FakeAXTree tree;
        const AXElement window = tree.add(u"AXWindow"_s, Rect(0, 0, 1400, 1000));
        for (int i = 0; i < groups; ++i)
            tree.add(u"AXGroup"_s, Rect(0, 0, 10, 10), window);
        addWebArea(tree, window, Rect(0, 80, 900, 900), u"file:///page.html"_s);
        EXPECT_EQ(Capture_::findWebAreas(tree, window).page.has_value(), found) << groups;
        EXPECT_EQ(tree.reads, std::min(groups + 2, 3000));
    }
}

// Page size is compared by surface: 400 × 800 and 800 × 400 are both 320000, so the earlier stays,
// while 401 × 800 = 320800 beats it. A page may lack a URL. For DevTools the first area wins
// regardless of size, even 10 by 10 against 900 by 900. The emulation frame also has a devtools
// address, so it must be kept out of both roles, or it would hide the smaller page behind it.
TEST(ChromeMobileCaptureWebAreas, DevToolsIsItsAppThePageTheLargestOtherArea)
{
    const QString devToolsApp = u"devtools://devtools/bundled/devtools_app.html?remoteBase=x"_s;
    const QString emulationFrame = u"devtools://devtools/bundled/device_mode_emulation_frame.html"_s;
    auto area = [](AXElement element, Rect frame, std::optional<QString> url) { return Capture_::WebArea { element, frame, std::move(url) }; };
    struct Case {
        const char* name;
        std::vector<Capture_::WebArea> areas;
        std::optional<AXElement> page, devTools;
    };
    const std::vector<Case> cases {
        { "equal pages: the earlier", { area(1, Rect(0, 0, 400, 800), u"https://a/"_s), area(2, Rect(500, 0, 800, 400), u"https://b/"_s),
              area(3, Rect(0, 0, 900, 900), devToolsApp) }, 1, 3 },
        { "a larger later page", { area(1, Rect(0, 0, 400, 800), u"https://a/"_s), area(2, Rect(0, 0, 401, 800), std::nullopt) }, 2, std::nullopt },
        { "the emulation frame is neither", { area(1, Rect(0, 0, 1400, 900), emulationFrame), area(2, Rect(0, 0, 375, 667), u"file:///p"_s) },
            2, std::nullopt },
        { "the first DevTools", { area(1, Rect(0, 0, 10, 10), devToolsApp), area(2, Rect(0, 0, 900, 900), devToolsApp) }, std::nullopt, 1 },
        { "none", {}, std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        const Capture_::WebAreas split = Capture_::splitWebAreas(c.areas);
        EXPECT_EQ(split.page ? std::optional(split.page->element) : std::nullopt, c.page) << c.name;
        EXPECT_EQ(split.devTools ? std::optional(split.devTools->element) : std::nullopt, c.devTools) << c.name;
    }
}

// Labels keep the order title, description, value. Surrounding white space is removed before the
// check for emptiness, so a description of one blank disappears instead of becoming an empty
// label.
TEST(ChromeMobileCaptureLabels, TrimmedNonEmptyTitleDescriptionAndValue)
{
    EXPECT_EQ(Capture_::axLabels(labelled(u"AXButton"_s, u"  Rotate \n"_s, u" "_s, u"On"_s)), (std::vector { u"Rotate"_s, u"On"_s }));
    EXPECT_TRUE(Capture_::axLabels(labelled(u"AXButton"_s, std::nullopt)).empty());
    EXPECT_FALSE(Capture_::axStringAttribute(labelled(u"AXButton"_s, u"x"_s), "AXHelp"));
    EXPECT_EQ(Capture_::axStringAttribute(labelled(u"AXButton"_s, u"x"_s), "AXRole"), u"AXButton"_s);
}

// The role must be in the given list and a label must contain a keyword, whether in title,
// description or value; an upper-case label is accepted too. The first case has a matching role
// and an iPhone description, yet its toggle title rules it out: pressing it would switch the
// toolbar and not open a list.
TEST(ChromeMobileCaptureDeviceList, AControlIsALabelledListButtonThatDoesNotToggle)
{
    struct Case {
        AXAttributes attributes;
        bool isControl;
    };
    const std::vector<Case> cases {
        { labelled(u"AXButton"_s, u"Toggle device toolbar - Ctrl + Shift + M"_s, u"iPhone"_s), false },
        { labelled(u"AXPopUpButton"_s, u"Dimensions: Responsive"_s), true },
        { labelled(u"AXButton"_s, u"IPHONE 12 PRO"_s), true },
        { labelled(u"AXPopUpButton"_s, u"Device type"_s, u"Device type"_s, u"Responsive"_s), true },
        { labelled(u"AXMenuButton"_s, std::nullopt, std::nullopt, u"Nest Hub Max"_s), true },
        { labelled(u"AXStaticText"_s, u"iPhone SE"_s), false },
        { labelled(u"AXPopUpButton"_s, u"Zoom"_s, u"Zoom"_s, u"100%"_s), false },
        { labelled(u"AXPopUpButton"_s, std::nullopt), false },
        { AXAttributes {}, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Capture_::isDeviceListControl(c.attributes, Capture_::deviceListControlRoles, Capture_::deviceListKeywords), c.isControl)
            << c.attributes.title.value_or(u"(none)"_s).toStdString();
}

// Results are ordered by depth, not by place in the tree: the control at depth 4 is added last but
// comes before the one at depth 40. The control at depth 41 is past the limit, and the one in the
// menu bar is left out although it is the shallowest of all.
TEST(ChromeMobileCaptureDeviceList, TheShallowestControlOutsideMenuBarsToDepthForty)
{
    test::FakeAXTree tree;
    const AXElement devTools = tree.add(u"AXWebArea"_s, Rect(0, 0, 900, 900));
    const AXElement menuBar = tree.add(u"AXMenuBar"_s, Rect(0, 0, 900, 20), devTools);
    tree.add(labelled(u"AXPopUpButton"_s, u"Dimensions: iPhone SE"_s), menuBar);
    const AXElement deep = tree.add(labelled(u"AXPopUpButton"_s, u"Dimensions: Responsive"_s), chain(tree, devTools, 39));
    tree.add(labelled(u"AXPopUpButton"_s, u"Dimensions: too deep"_s), chain(tree, devTools, 40));
    const AXElement shallow = tree.add(labelled(u"AXPopUpButton"_s, u"Device type"_s), chain(tree, devTools, 3));

    EXPECT_EQ(Capture_::findDeviceListControls(tree, devTools, 8000, Capture_::deviceListControlRoles, Capture_::deviceListKeywords),
        (std::vector { shallow, deep }));
    EXPECT_EQ(Capture_::findDeviceListPopup(tree, devTools), shallow);
    // The menu bar counts against the budget without being entered.
    EXPECT_TRUE(Capture_::findDeviceListControls(tree, devTools, 3, Capture_::deviceListControlRoles, Capture_::deviceListKeywords).empty());
    test::FakeAXTree bare;
    EXPECT_FALSE(Capture_::findDeviceListPopup(bare, bare.add(u"AXWebArea"_s, Rect(0, 0, 900, 900))));
}

// The first two cases fix part of the ranking: iPhone 14 Pro Max goes before 12 Pro, and 12 Pro
// before SE, wherever they stand in the list. Without a preferred model the first iPhone in list
// order is taken. Unlike the device list control, the name is compared with case, so "iphone se"
// doesn't count.
TEST(ChromeMobileCaptureIPhone, PreferredModelsInTheirOrderThenAnyIPhone)
{
    struct Case {
        std::vector<QString> names;
        std::optional<size_t> index;
    };
    const std::vector<Case> cases {
        { { u"iPhone SE"_s, u"iPhone 12 Pro"_s }, 1 },
        { { u"iPhone SE"_s, u"iPhone XR"_s, u"iPhone 12 Pro"_s, u"iPhone 14 Pro Max"_s }, 3 },
        { { u"Pixel 9"_s, u"iPhone 16"_s, u"iPhone 15"_s }, 1 },
        { { u"iphone se"_s, u"Pixel 9"_s }, std::nullopt },
        { { u""_s, u"iPhone SE "_s }, 1 },
        { {}, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Capture_::preferredIPhoneIndex(c.names), c.index) << (c.names.empty() ? std::string() : c.names[0].toStdString());
}

// Roots are searched in the order given, and the search ends at the first that holds entries, even
// if a later root has a better model. Here the control's own menu gives the 12 Pro, found through
// its description, though the application also holds a 14 Pro Max.
TEST(ChromeMobileCaptureIPhone, TheFirstRootWithEntriesDecides)
{
    test::FakeAXTree tree;
    const AXElement application = tree.add(u"AXApplication"_s, std::nullopt);
    const AXElement devTools = tree.add(u"AXWebArea"_s, Rect(0, 0, 900, 900), application);
    const AXElement control = tree.add(labelled(u"AXPopUpButton"_s, u"Device type"_s), devTools);
    const AXElement menu = tree.add(u"AXMenu"_s, Rect(0, 0, 200, 400), control);
    tree.add(labelled(u"AXMenuItem"_s, u"Responsive"_s), menu);
    const AXElement se = tree.add(labelled(u"AXMenuItem"_s, u"iPhone SE"_s), menu);
    const AXElement pro = tree.add(labelled(u"AXMenuItemRadio"_s, u"Apple"_s, u"iPhone 12 Pro"_s), menu);
    const AXElement elsewhere = tree.add(labelled(u"AXMenuItem"_s, u"iPhone 14 Pro Max"_s), application);

    const std::vector<AXElement> roots { control, devTools, application };
    EXPECT_EQ(Capture_::pickIPhoneItem(tree, roots), pro);
    // The preferred model outside the menu isn't even read, which proves that the search stopped
    // early and didn't merely rank it lower.
    EXPECT_FALSE(tree.read.contains(elsewhere));
    // The lookup returns all iPhone entries in tree order and drops "Responsive"; ranking them is
    // left to pickIPhoneItem.
    EXPECT_EQ(Capture_::findIPhoneItems(tree, control, 8000, Capture_::deviceItemRoles), (std::vector { se, pro }));

    // Texts count as entries under the pressed control only.
    test::FakeAXTree texts;
    const AXElement textApplication = texts.add(u"AXApplication"_s, std::nullopt);
    const AXElement textControl = texts.add(labelled(u"AXPopUpButton"_s, u"Device type"_s), textApplication);
    const AXElement cell = texts.add(labelled(u"AXCell"_s, u"iPhone XR"_s), textControl);
    const AXElement otherControl = texts.add(labelled(u"AXPopUpButton"_s, u"Zoom"_s), std::nullopt);
    EXPECT_EQ(Capture_::pickIPhoneItem(texts, std::vector { textControl, textApplication }), cell);
    // The same cell is now reachable only through the second root. A cell there may be any text on
    // the screen, so it isn't taken for a menu entry.
    EXPECT_FALSE(Capture_::pickIPhoneItem(texts, std::vector { otherControl, textApplication }));

    // A list without an iPhone, or with iPhones only in lower case.
    test::FakeAXTree none;
    const AXElement noneMenu = none.add(u"AXMenu"_s, Rect(0, 0, 200, 400));
    none.add(labelled(u"AXMenuItem"_s, u"Pixel 9"_s), noneMenu);
    none.add(labelled(u"AXMenuItem"_s, u"iphone se"_s), noneMenu);
    // The menu has entries, but none qualifies, so the result is empty rather than the first
    // device.
    EXPECT_FALSE(Capture_::pickIPhoneItem(none, std::vector { noneMenu }));
}

TEST(ChromeMobileCaptureFrameText, WholePointsFractionsDroppedOddValuesAsTheyAre)
{
    struct Case {
        Rect frame;
        QString text;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (const auto& [frame, text] : std::initializer_list<Case> {
             { Rect(120.9, 88, 390.5, 844), u"390×844 pt at 120,88"_s },
             { Rect(-10.7, -0.5, 375, 667), u"375×667 pt at -10,0"_s },
             { Rect(nan, 0, 375, 667), u"375×667 pt at nan,0"_s },
             { Rect(1e300, 0, 375, 667), u"375×667 pt at 1e+300,0"_s },
             { Rect(0, 0, infinity, 9.3e18), u"inf×9.3e+18 pt at 0,0"_s } })
        EXPECT_EQ(Capture_::frameText(frame), text);
}

// Being in front is decided by process id, and an unknown front process counts as not in front.
// Success logs nothing, while each failed check logs one line, hence two equal lines after the two
// rounds.
TEST(ChromeMobileCaptureFront, TheBrowserMustBeInFrontBeforeAKey)
{
    test::FakeChromeDesktop desktop;
    std::vector<QString> lines;
    ChromeMobileCapture capture([&](const QString& line) { lines.push_back(line); }, desktop);
    const RunningApplication chrome { 40, chromium, true };

    desktop.front = 40;
    EXPECT_TRUE(capture.isChromeFrontmost(chrome));
    EXPECT_TRUE(capture.ensureChromeFrontmost(chrome).has_value());
    EXPECT_TRUE(lines.empty());

    for (const std::optional<std::int32_t> front : { std::optional<std::int32_t>(41), std::optional<std::int32_t>() }) {
        desktop.front = front;
        EXPECT_FALSE(capture.isChromeFrontmost(chrome));
        EXPECT_EQ(capture.ensureChromeFrontmost(chrome).error(), MobileCaptureError::of(MobileCaptureError::Kind::chromeNotInFront));
    }
    EXPECT_EQ(lines, (std::vector<QString>(2, u"Chrome isn't in front any more: stopping"_s)));

    // No process is in front at this point, yet both strokes go out: postKeyStroke doesn't check
    // the focus itself. Callers must call ensureChromeFrontmost just before it, or the keys land
    // in another application.
    capture.postKeyStroke(Capture_::devToolsStroke);
    capture.postKeyStroke(Capture_::escapeStroke);
    EXPECT_EQ(desktop.strokes, (std::vector<test::FakeChromeDesktop::Stroke> {
        { 0x69, Qt::ControlModifier | Qt::ShiftModifier }, { 0xff1b, {} } }));
}

// The window is activated at once, within the call, but the outcome arrives later through the
// callback. The clock starts before the raise, so the lower time limits hold: a browser that comes
// forward after 300 ms is reported no sooner than 500 ms, and one that never does fails after 2000
// ms at the earliest.
TEST(ChromeMobileCaptureFront, RaisingWaitsUpToTwoSecondsForTheBrowser)
{
    struct Case {
        int comesForwardAfterMs; // -1: never
        bool inFront;
    };
    for (const auto& [after, inFront] : std::initializer_list<Case> { { 0, true }, { 300, true }, { -1, false } }) {
        test::FakeChromeDesktop desktop;
        QElapsedTimer clock;
        clock.start();
        desktop.frontNow = [&, after = after]() -> std::optional<std::int32_t> {
            return after >= 0 && clock.elapsed() >= after ? std::optional(40) : std::optional(7);
        };
        ChromeMobileCapture capture([](const QString&) {}, desktop);
        // Two levels of state: the optional tells whether the callback has run, the expected
        // inside it whether the browser came to the front.
        std::optional<std::expected<void, MobileCaptureError>> result;
        capture.raiseChromeWindow({ 40, chromium, false }, 0x600001, [&](auto outcome) { result = outcome; });
        EXPECT_EQ(desktop.activated, (std::vector<std::uint32_t> { 0x600001 }));
        // qWaitFor processes events while it waits, which the delayed report needs. Its 4000 ms
        // leave room beyond the two seconds after which the raise gives up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 4000)) << after;
        EXPECT_EQ(result->has_value(), inFront) << after;
        if (inFront)
            EXPECT_GE(clock.elapsed(), after + 200) << "settles for 0.2 s once in front";
        else
            EXPECT_GE(clock.elapsed(), 2000);
    }
}

// Another process stays in front, so the raise is still waiting when the inner scope destroys the
// capture. Destruction must cancel the callback, as it may hold references to objects that are
// gone by then.
TEST(ChromeMobileCaptureFront, ARaiseOutlivedByItsCaptureNeverReports)
{
    test::FakeChromeDesktop desktop;
    desktop.front = 7;
    bool reported = false;
    {
        ChromeMobileCapture capture([](const QString&) {}, desktop);
        capture.raiseChromeWindow({ 40, chromium, false }, 1, [&](auto) { reported = true; });
    }
    // Events have to be processed here; without that a leftover timer could not fire and the test
    // would pass without proving anything.
    QTest::qWait(300);
    EXPECT_FALSE(reported);
}
