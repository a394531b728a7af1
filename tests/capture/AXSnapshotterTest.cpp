/*
 * Checks the accessibility walk against a fake tree with a fake clock, so limits, time budget and
 * retry are tested without real applications or real waiting. A test builds its elements under the
 * fixture's window, takes a snapshot, and compares both the result and what the tree noted: which
 * elements were read, how often, and the sleeps. Frames go in as points and come out as fractions
 * of a 1000 by 800 capture. The switch to a full tree is remembered per process beyond any one
 * tree, so process numbers must not be reused between tests.
 */
#include "capture/AXSnapshotter.h"
#include "model/CaptureRects.h"
#include "support/FakeAXTree.h"

#include <gtest/gtest.h>

using namespace pixoranda;
using test::FakeAXTree;

namespace {

constexpr std::int32_t ownPID = 1;
const Rect captureRect { 0, 0, 1000, 800 };

// Each test walks processes of its own: the switch to a full tree is remembered per process for the
// life of the test program.
std::int32_t freshPID()
{
    // Counts up from 1001, so a number is not given twice and does not meet ownPID.
    static std::int32_t next = 1000;
    return ++next;
}

// A process whose first walk is already behind it, so that its walks are not repeated.
std::int32_t switchedPID()
{
    const std::int32_t pid = freshPID();
    // This tree can be thrown away: what the walk leaves behind is tied to the process number, not
    // to the tree. The application has no window here, so there is nothing to record.
    FakeAXTree tree;
    tree.addApplication(pid);
    const AXWindowTarget target { pid, captureRect, 1 };
    AXSnapshotter(ownPID, tree, tree.clock()).snapshot(std::span(&target, 1), std::nullopt, captureRect);
    return pid;
}

// One application with one window that fills the capture. The default argument is evaluated at
// each construction, so every fixture made without a number gets a new, already switched process;
// a test of the first walk passes a fresh number instead.
struct Fixture {
    explicit Fixture(std::int32_t pid = switchedPID())
        : pid(pid)
    {
        application = tree.addApplication(pid);
        window = tree.add(u"AXWindow"_qs, captureRect);
        tree.addWindow(application, window);
    }

    AXSnapshotter::Result snapshot(std::vector<AXWindowTarget> targets = {}, std::optional<std::int32_t> frontmost = std::nullopt)
    {
        // No targets means the fixture's own window at layer 1. Tests that expect nothing from a
        // window must therefore name their target.
        if (targets.empty())
            targets.push_back({ pid, captureRect, 1 });
        // The snapshotter is new for each call, but the tree is not: its read counts and noted
        // elements add up over all the snapshots of a test.
        AXSnapshotter snapshotter(ownPID, tree, tree.clock());
        return snapshotter.snapshot(targets, frontmost, captureRect);
    }

    AXElement text(const QString& role, Rect frame, AXElement parent, std::optional<QString> title,
                   std::optional<QString> value = std::nullopt, std::optional<QString> description = std::nullopt)
    {
        AXAttributes attributes;
        attributes.role = role;
        attributes.frame = frame;
        attributes.title = std::move(title);
        attributes.value = std::move(value);
        attributes.description = std::move(description);
        return tree.add(std::move(attributes), parent);
    }

    std::int32_t pid;
    FakeAXTree tree;
    AXElement application = 0;
    AXElement window = 0;
};

// Groups of 100 buttons under the window, every element with a rect of its own.
void addButtons(Fixture& f, int count)
{
    for (int group = 0; group * 100 < count; ++group) {
        const AXElement parent = f.tree.add(u"AXGroup"_qs, Rect(group, 0, 900, 790), f.window);
        // The rects must differ because elements of the same role and rect are recorded once. 900
        // buttons fit a row: button 950 lies at x 950 % 900 = 50 and y 950 / 900 * 10 = 10.
        for (int i = group * 100; i < std::min(count, group * 100 + 100); ++i)
            f.tree.add(u"AXButton"_qs, Rect(i % 900, i / 900 * 10, 5, 5), parent);
    }
}

// `nth` counts from 0 among the elements of that role, in walk order. The pointer leads into
// `result`, which must outlive it; null means there are too few of them.
const UIElementSnapshot* withRole(const AXSnapshotter::Result& result, const QString& role, int nth = 0)
{
    for (const UIElementSnapshot& element : result.elements)
        if (element.role == role && nth-- == 0)
            return &element;
    return nullptr;
}

}

TEST(AXSnapshotterWalk, RecordsElementsInWalkOrderWithParentsDepthsAndUnitFrames)
{
    Fixture f;
    const AXElement button = f.tree.add(u"AXButton"_qs, Rect(100, 80, 200, 40), f.window);
    const AXElement frameless = f.tree.add(u"AXGroup"_qs, std::nullopt, f.window);
    f.tree.add(u"AXStaticText"_qs, Rect(500, 400, 100, 20), frameless);
    f.tree.add(u"AXImage"_qs, Rect(110, 85, 20, 20), button);
    AXAttributes noRole;
    noRole.frame = Rect(0, 700, 50, 50);
    f.tree.add(noRole, f.window);

    const AXSnapshotter::Result result = f.snapshot();
    ASSERT_EQ(result.elements.size(), 5u);
    struct Expected {
        QString role;
        std::optional<int> parent;
        int depth;
    };
    // The order is depth first, so the image inside the button comes before the button's siblings,
    // although it was added after them. The group without a frame is left out, yet it still counts
    // as a level: its text has the window as parent but depth 2. An element without a role becomes
    // AXUnknown.
    const std::vector<Expected> expected { { u"AXWindow"_qs, std::nullopt, 0 }, { u"AXButton"_qs, 0, 1 }, { u"AXImage"_qs, 1, 2 },
        { u"AXStaticText"_qs, 0, 2 }, { u"AXUnknown"_qs, 0, 1 } };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.elements[i].id, int(i));
        EXPECT_EQ(result.elements[i].role, expected[i].role) << i;
        EXPECT_EQ(result.elements[i].parent, expected[i].parent) << i;
        EXPECT_EQ(result.elements[i].depth, expected[i].depth) << i;
        EXPECT_EQ(result.elements[i].layer, 1);
    }
    // Each side is divided by the capture's: 100 / 1000, 80 / 800, 200 / 1000 and 40 / 800.
    EXPECT_EQ(result.elements[1].frame, Rect(0.1, 0.1, 0.2, 0.05));
    EXPECT_EQ(f.tree.messagingTimeout, 0.2);
}

TEST(AXSnapshotterWalk, AWindowWithoutAFrameIsWalkedButNotRecorded)
{
    // The window is found by its position and size read one by one; its batched read has no frame.
    struct FramelessOnRead final : AXTreeSource {
        FakeAXTree& inner;
        AXElement window;
        FramelessOnRead(FakeAXTree& inner, AXElement window) : inner(inner), window(window) { }
        bool isTrusted() override { return true; }
        void setMessagingTimeout(double) override { }
        std::optional<AXElement> application(std::int32_t pid) override { return inner.application(pid); }
        void setManualAccessibility(AXElement) override { }
        std::optional<AXElement> menuBar(AXElement) override { return std::nullopt; }
        std::optional<std::vector<AXElement>> windows(AXElement a) override { return inner.windows(a); }
        std::optional<Rect> frame(AXElement e) override { return inner.frame(e); }
        std::optional<AXAttributes> readAttributes(AXElement e) override
        {
            std::optional<AXAttributes> a = inner.readAttributes(e);
            // Only the window loses its frame here; frame() still gives it, so the search for the
            // window succeeds and the missing frame shows up during the walk.
            if (e == window)
                a->frame.reset();
            return a;
        }
        std::optional<Rect> boundsForRange(AXElement, const QString&, TextRange) override { return std::nullopt; }
    };
    Fixture f;
    f.tree.add(u"AXButton"_qs, Rect(10, 10, 50, 20), f.window);
    // The wrapper holds a reference to the fixture's tree, so it must not outlive the fixture. The
    // clock is still the tree's own.
    FramelessOnRead source(f.tree, f.window);
    const AXWindowTarget target { f.pid, captureRect, 2 };
    const AXSnapshotter::Result result = AXSnapshotter(ownPID, source, f.tree.clock()).snapshot(std::span(&target, 1), std::nullopt, captureRect);
    ASSERT_EQ(result.elements.size(), 1u);
    EXPECT_EQ(result.elements[0].role, u"AXButton"_qs);
    EXPECT_EQ(result.elements[0].parent, std::nullopt);
    // Depth counts the levels walked, recorded or not, so the button stays at 1 even though it has
    // no recorded parent.
    EXPECT_EQ(result.elements[0].depth, 1);
    EXPECT_EQ(result.elements[0].layer, 2);
}

TEST(AXSnapshotterWalk, RecordsOneElementPerRoleAndWholePointRect)
{
    Fixture f;
    const AXElement first = f.tree.add(u"AXGroup"_qs, Rect(10, 10, 100.4, 50), f.window);
    // Cut down to whole points, both groups are 10, 10, 100, 50, so the second is a duplicate.
    // Rounding would make this one 11, 10, 100, 51 and keep both.
    const AXElement second = f.tree.add(u"AXGroup"_qs, Rect(10.6, 10.2, 100, 50.9), f.window);
    f.tree.add(u"AXButton"_qs, Rect(20, 20, 30, 10), second);
    // The same whole-point rect as the groups, but another role, so it is recorded.
    f.tree.add(u"AXStaticText"_qs, Rect(10, 10, 100, 50), first);

    const AXSnapshotter::Result result = f.snapshot();
    ASSERT_EQ(result.elements.size(), 4u); // window, first group, its text, button
    EXPECT_EQ(result.elements[1].role, u"AXGroup"_qs);
    EXPECT_EQ(withRole(result, u"AXGroup"_qs, 1), nullptr);
    EXPECT_EQ(withRole(result, u"AXButton"_qs)->parent, 0); // the nearest recorded ancestor
}

// Neither the bar nor its indicator is recorded, but a real control inside the bar is still
// reached. Its parent is then the scroll area, the nearest ancestor that was recorded.
TEST(AXSnapshotterWalk, ScrollBarsAreWalkedButNotRecorded)
{
    Fixture f;
    const AXElement area = f.tree.add(u"AXScrollArea"_qs, Rect(0, 0, 500, 500), f.window);
    const AXElement bar = f.tree.add(u"AXScrollBar"_qs, Rect(480, 0, 20, 500), area);
    f.tree.add(u"AXValueIndicator"_qs, Rect(480, 10, 20, 50), bar);
    f.tree.add(u"AXButton"_qs, Rect(480, 480, 20, 20), bar);

    const AXSnapshotter::Result result = f.snapshot();
    EXPECT_EQ(withRole(result, u"AXScrollBar"_qs), nullptr);
    EXPECT_EQ(withRole(result, u"AXValueIndicator"_qs), nullptr);
    ASSERT_NE(withRole(result, u"AXButton"_qs), nullptr);
    EXPECT_EQ(withRole(result, u"AXButton"_qs)->parent, withRole(result, u"AXScrollArea"_qs)->id);
}

TEST(AXSnapshotterWalk, RowsAreClippedToTheirListAndDroppedWhenScrolledOut)
{
    Fixture f;
    const AXElement list = f.tree.add(u"AXList"_qs, Rect(100, 100, 300, 200), f.window);
    f.tree.add(u"AXRow"_qs, Rect(100, 280, 300, 40), list);
    const AXElement hidden = f.tree.add(u"AXRow"_qs, Rect(100, 320, 300, 40), list);
    const AXElement hiddenText = f.tree.add(u"AXStaticText"_qs, Rect(100, 320, 100, 20), hidden);
    // GTK places rows it scrolled out at the smallest integer.
    f.tree.add(u"AXRow"_qs, Rect(-2147483648.0, -2147483648.0, 300, 40), list);
    // Clipping is by the list: a row below the list but inside the window is out.
    const AXSnapshotter::Result result = f.snapshot();
    ASSERT_NE(withRole(result, u"AXRow"_qs), nullptr);
    // The row spans y 280 to 320 and the list ends at 300, so 20 of its 40 points remain: 280 /
    // 800 = 0.35 and 20 / 800 = 0.025.
    EXPECT_EQ(withRole(result, u"AXRow"_qs)->frame, Rect(0.1, 0.35, 0.3, 0.025));
    EXPECT_EQ(withRole(result, u"AXRow"_qs, 1), nullptr);
    // A row that is dropped takes its subtree with it: the text inside was not even read, which
    // saves time in long lists.
    EXPECT_FALSE(f.tree.read.contains(hiddenText));
}

TEST(AXSnapshotterLimits, ElementsAtDepthSixtyKeepTheirChildrenUnwalked)
{
    Fixture f;
    AXElement parent = f.window;
    std::vector<AXElement> chain;
    for (int depth = 1; depth <= 70; ++depth) {
        // Each rect lies one point inside its parent on every side, so clipping takes nothing away
        // and no two elements count as duplicates. Depth alone can end this walk.
        parent = f.tree.add(depth % 2 ? u"AXGroup"_qs : u"AXButton"_qs, Rect(depth, depth, 800 - 2 * depth, 700 - 2 * depth), parent);
        chain.push_back(parent);
    }
    const AXSnapshotter::Result result = f.snapshot();
    // The window at depth 0 and the chain's depths 1 to 60 make 61. chain[59] is the element at
    // depth 60: it is read itself, while its child chain[60] is not.
    ASSERT_EQ(result.elements.size(), 61u);
    EXPECT_EQ(result.elements.back().depth, 60);
    EXPECT_TRUE(f.tree.read.contains(chain[59]));
    EXPECT_FALSE(f.tree.read.contains(chain[60]));
}

TEST(AXSnapshotterLimits, OnlyTheFirstFiveHundredChildrenAreWalkedInOrder)
{
    Fixture f;
    for (int i = 0; i < 600; ++i)
        f.text(u"AXStaticText"_qs, Rect(i, 0, 10, 10), f.window, QString::number(i));
    const AXSnapshotter::Result result = f.snapshot();
    // The window and 500 of its 600 children. The titles are the children's numbers, so the loop
    // below shows that the first 500 were taken and kept in order.
    ASSERT_EQ(result.elements.size(), 501u);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(result.elements[size_t(i) + 1].title, QString::number(i));
}

TEST(AXSnapshotterLimits, StopsAtEightThousandVisitedElementsAcrossWindows)
{
    Fixture f;
    // 9000 buttons, 90 groups and the window are 9091 elements, more than the limit, while each
    // parent stays below 500 children and so loses none to that other limit.
    addButtons(f, 9000);
    const std::int32_t second = switchedPID();
    const AXElement otherApplication = f.tree.addApplication(second);
    const AXElement otherWindow = f.tree.add(u"AXWindow"_qs, captureRect);
    f.tree.addWindow(otherApplication, otherWindow);

    const AXSnapshotter::Result result = f.snapshot({ { f.pid, captureRect, 1 }, { second, captureRect, 2 } });
    // Every element here has a frame and a rect of its own, so reads and recorded elements agree.
    // The limit is shared by the whole snapshot: once the first window has used it up, the second
    // is not read at all.
    EXPECT_EQ(f.tree.reads, 8000);
    EXPECT_EQ(result.elements.size(), 8000u);
    EXPECT_FALSE(f.tree.read.contains(otherWindow));
}

TEST(AXSnapshotterLimits, TheBudgetEndsTheWalkAndLaterWindows)
{
    Fixture f;
    f.tree.readCost = 0.001;
    // With its groups and window this makes 3031 elements, well under the visit limit, so it must
    // be the time budget that ends the walk.
    addButtons(f, 3000);
    const std::int32_t second = switchedPID();
    const AXElement otherApplication = f.tree.addApplication(second);
    const AXElement otherWindow = f.tree.add(u"AXWindow"_qs, captureRect);
    f.tree.addWindow(otherApplication, otherWindow);

    f.snapshot({ { f.pid, captureRect, 1 }, { second, captureRect, 2 } });
    // At 0.001 a read, about 1500 reads use up a budget of 1.5. The tolerance leaves room for the
    // reads right at the edge.
    EXPECT_NEAR(f.tree.reads, 1500, 2);
    EXPECT_FALSE(f.tree.read.contains(otherWindow));
}

TEST(AXSnapshotterTargets, SkipsOwnWindowsAndOwnMenuBarButWalksAnotherFrontmostMenuBar)
{
    Fixture f;
    const AXElement menuBar = f.tree.add(u"AXMenuBar"_qs, Rect(0, 0, 1000, 24));
    f.tree.add(u"AXMenuBarItem"_qs, Rect(10, 0, 40, 24), menuBar);
    f.tree.setMenuBar(f.application, menuBar);
    const AXElement ownApplication = f.tree.addApplication(ownPID);
    const AXElement ownMenuBar = f.tree.add(u"AXMenuBar"_qs, Rect(0, 0, 1000, 24));
    f.tree.setMenuBar(ownApplication, ownMenuBar);
    const AXElement ownWindow = f.tree.add(u"AXWindow"_qs, captureRect);
    f.tree.addWindow(ownApplication, ownWindow);

    // The test's own process is both the target and the frontmost application here, so neither its
    // window nor its menu bar may be read.
    const AXSnapshotter::Result own = f.snapshot({ { ownPID, captureRect, 1 } }, ownPID);
    EXPECT_TRUE(own.elements.empty());
    EXPECT_TRUE(f.tree.read.empty());

    const AXSnapshotter::Result other = f.snapshot({ { ownPID, captureRect, 1 }, { f.pid, captureRect, 2 } }, f.pid);
    ASSERT_GE(other.elements.size(), 3u);
    // The frontmost application's menu bar comes before the windows and has layer 0, whereas
    // windows keep the layer of their target.
    EXPECT_EQ(other.elements[0].role, u"AXMenuBar"_qs);
    EXPECT_EQ(other.elements[0].layer, 0);
    EXPECT_EQ(other.elements[1].role, u"AXMenuBarItem"_qs);
    EXPECT_EQ(other.elements[2].role, u"AXWindow"_qs);
    EXPECT_EQ(other.elements[2].layer, 2);
    // The tree's notes cover both snapshots, so this holds for the second one too, where the own
    // window was listed first.
    EXPECT_FALSE(f.tree.read.contains(ownWindow));
}

TEST(AXSnapshotterTargets, NotTrustedGivesNothing)
{
    Fixture f;
    f.tree.trusted = false;
    const AXSnapshotter::Result result = f.snapshot();
    // An empty result would not be enough: the count of 0 shows that trust is checked before any
    // element is read.
    EXPECT_TRUE(result.elements.empty());
    EXPECT_EQ(f.tree.reads, 0);
}

TEST(AXSnapshotterTargets, WindowsAreMatchedByFrameThenByOverlapAtTheirScale)
{
    struct Case {
        Rect windowFrame;
        bool found;
        double scale;
    };
    // The second case spans 201 to 601 by 122 to 422, inside these bounds of 200 to 602 by 100 to
    // 427. The third, doubled, is exactly 200, 100, 402, 327. The last starts at y 600, below the
    // bounds, so it has no overlap with them.
    const Rect bounds { 200, 100, 402, 327 };
    for (const auto& [windowFrame, found, scale] : std::initializer_list<Case> {
             { Rect(210, 110, 400, 320), true, 1 },       // within 40 of the target
             { Rect(201, 122, 400, 300), true, 1 },       // client area inside a frame with a title bar
             { Rect(100, 50, 201, 163.5), true, 2 },      // an application scaled by 2
             { Rect(600, 600, 400, 320), false, 1 } }) {  // elsewhere
        Fixture f;
        f.tree.node(f.window).attributes.frame = windowFrame;
        AXSnapshotter snapshotter(ownPID, f.tree, f.tree.clock());
        // The search is called by itself, without a walk, because a snapshot's result does not
        // show the scale it settled on.
        const std::optional<AXSnapshotter::FoundWindow> window = snapshotter.findWindow(f.application, bounds);
        ASSERT_EQ(window.has_value(), found) << windowFrame.origin.x;
        if (found) {
            EXPECT_EQ(window->element, f.window);
            EXPECT_DOUBLE_EQ(window->scale, scale);
        }
    }
}

TEST(AXSnapshotterTargets, ScaledApplicationsReportPointFrames)
{
    Fixture f;
    // The window reports half the size of its 1000 by 800 target, so the scale is 2 and applies to
    // everything inside it. The button's x of 50 becomes 100 points, or 0.1 of the width, and its
    // height of 20 becomes 40 points, or 0.05.
    f.tree.node(f.window).attributes.frame = Rect(0, 0, 500, 400);
    f.tree.add(u"AXButton"_qs, Rect(50, 40, 100, 20), f.window);
    const AXSnapshotter::Result result = f.snapshot();
    ASSERT_NE(withRole(result, u"AXButton"_qs), nullptr);
    EXPECT_EQ(withRole(result, u"AXButton"_qs)->frame, Rect(0.1, 0.1, 0.2, 0.05));
}

TEST(AXSnapshotterRetry, AFreshlySwitchedApplicationWithFewElementsIsWalkedOnceMore)
{
    const std::int32_t pid = freshPID();
    // The fixture gets a number that has not been walked before, since the default one would have
    // its first walk behind it and there would be no retry to see.
    Fixture f(pid);
    const std::int32_t front = switchedPID();
    const AXElement frontApplication = f.tree.addApplication(front);
    const Rect frontBounds { 0, 0, 300, 300 };
    const AXElement frontWindow = f.tree.add(u"AXWindow"_qs, frontBounds);
    f.tree.addWindow(frontApplication, frontWindow);
    f.tree.add(u"AXButton"_qs, Rect(10, 10, 50, 20), frontWindow);
    f.tree.add(u"AXButton"_qs, Rect(10, 10, 50, 20), f.window);
    f.text(u"AXStaticText"_qs, Rect(600, 600, 100, 20), f.window, u"jane@example.com"_qs);
    // The tree grows only during the pause between the two walks, as that of an application would
    // that builds it after being asked. The check boxes can therefore come only from the second
    // walk.
    f.tree.onSleep = [&] {
        for (int i = 0; i < 20; ++i)
            f.tree.add(u"AXCheckBox"_qs, Rect(400 + i, 400, 20, 20), f.window);
    };

    const AXSnapshotter::Result result = f.snapshot({ { front, frontBounds, 1 }, { pid, captureRect, 2 } });
    // One pause, and only the fresh application was asked for its full tree; the one in front had
    // been switched before.
    EXPECT_EQ(f.tree.sleeps, std::vector<double> { 0.4 });
    EXPECT_EQ(f.tree.manualAccessibility, std::vector<AXElement> { f.application });
    // The front window's two elements stay, the first walk of the fresh one is replaced.
    ASSERT_EQ(result.elements.size(), 2u + 3u + 20u);
    EXPECT_EQ(result.elements[1].layer, 1);
    // Ids are still positions in the list after the replacement: the front window's elements keep
    // 0 and 1, and the repeated walk goes on from 2.
    EXPECT_EQ(result.elements[2].id, 2);
    EXPECT_EQ(result.elements[2].role, u"AXWindow"_qs);
    // The address is met in both walks but counts once, as the first walk's regions go along with
    // its elements.
    EXPECT_EQ(result.sensitive.size(), 1u);

    // Another retry would otherwise add the check boxes again. None is expected: the process is
    // now remembered as switched, so neither the pause nor the request is repeated.
    f.tree.onSleep = nullptr;
    f.snapshot({ { pid, captureRect, 1 } });
    EXPECT_EQ(f.tree.sleeps.size(), 1u);
    EXPECT_EQ(f.tree.manualAccessibility.size(), 1u);
}

TEST(AXSnapshotterFrame, AxFrameReadsPositionAndSizeUnchecked)
{
    FakeAXTree tree;
    const AXElement zero = tree.add(u"AXButton"_qs, Rect(10, 20, 0, 0));
    const AXElement none = tree.add(u"AXButton"_qs, std::nullopt);
    // A size of zero is passed on as it is, so callers must check for it themselves; only a
    // missing frame gives no value.
    EXPECT_EQ(AXSnapshotter::axFrame(tree, zero), Rect(10, 20, 0, 0));
    EXPECT_EQ(AXSnapshotter::axFrame(tree, none), std::nullopt);
}

TEST(AXSnapshotterSensitive, APasswordFieldGivesAPasswordRegionAndNoValue)
{
    Fixture f;
    AXAttributes field;
    field.role = u"AXTextField"_qs;
    // The role is that of a plain text field, so the subrole is all that marks it as a password.
    field.subrole = u"AXSecureTextField"_qs;
    field.value = u"hunter2-Secret-42"_qs;
    field.frame = Rect(100, 100, 200, 30);
    f.tree.add(field, f.window);

    const AXSnapshotter::Result result = f.snapshot();
    const UIElementSnapshot* element = withRole(result, u"AXTextField"_qs);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->value, std::nullopt);
    ASSERT_EQ(result.sensitive.size(), 1u);
    // The region is the whole field, whatever its text: 100 / 1000, 100 / 800, 200 / 1000 and 30 /
    // 800.
    EXPECT_EQ(result.sensitive[0], (SensitiveRegion { SensitiveRegion::Kind::password, Rect(0.1, 0.125, 0.2, 0.0375) }));
}

TEST(AXSnapshotterSensitive, AValueMatchTakesItsGlyphBoundsClippedToTheElement)
{
    Fixture f;
    const AXElement field = f.text(u"AXTextField"_qs, Rect(100, 100, 200, 30), f.window, std::nullopt, u"Mail jane.doe@example.com now"_qs);
    // The glyphs reach from x 150 to 450 but the field ends at 300, so the region is 150 points
    // wide, or 0.15 of the capture. Without the clipping it would cover what lies beside the
    // field.
    f.tree.node(field).rangeBounds = Rect(150, 105, 300, 20);

    const AXSnapshotter::Result result = f.snapshot();
    ASSERT_EQ(result.sensitive.size(), 1u);
    EXPECT_EQ(result.sensitive[0], (SensitiveRegion { SensitiveRegion::Kind::email, Rect(0.15, 105.0 / 800, 0.15, 20.0 / 800) }));
    EXPECT_EQ(withRole(result, u"AXTextField"_qs)->value, u"Mail •••• now"_qs);
}

TEST(AXSnapshotterSensitive, TitleMatchesCoverSmallElementsWholeAndLargeOnesNot)
{
    struct Case {
        Rect frame;
        bool region;
    };
    // 0.15 of the 1000 × 800 capture is 120000 square points.
    for (const auto& [frame, region] : std::initializer_list<Case> { { Rect(100, 100, 400, 299), true }, { Rect(100, 100, 400, 300), false } }) {
        Fixture f;
        f.text(u"AXStaticText"_qs, frame, f.window, u"Contact: jane.doe@example.com"_qs);
        const AXSnapshotter::Result result = f.snapshot();
        ASSERT_EQ(result.sensitive.size(), region ? 1u : 0u) << frame.size.height;
        if (region) {
            EXPECT_EQ(result.sensitive[0].frame, normalizedRect(frame, captureRect));
        }
        // Masking does not depend on the region: the text is masked for the large element as well.
        EXPECT_EQ(withRole(result, u"AXStaticText"_qs)->title, u"Contact: ••••"_qs);
    }
}

TEST(AXSnapshotterSensitive, RegionsWithinTwoThousandthsAreAddedOnce)
{
    Fixture f;
    // The title and the description each hold a match, and both would cover the whole button. The
    // title's comes first, so its kind stays and the second region is dropped as the same place.
    f.text(u"AXButton"_qs, Rect(100, 100, 200, 30), f.window, u"jane.doe@example.com"_qs, std::nullopt, u"token=abcdef123456"_qs);
    const AXSnapshotter::Result result = f.snapshot();
    ASSERT_EQ(result.sensitive.size(), 1u);
    EXPECT_EQ(result.sensitive[0].kind, SensitiveRegion::Kind::email);
    // A match whose region was dropped is still masked in its text.
    EXPECT_EQ(withRole(result, u"AXButton"_qs)->elementDescription, u"token=••••"_qs);
}

TEST(AXSnapshotterSensitive, GlyphBoundsClippedTooThinGiveNoRegion)
{
    Fixture f;
    const AXElement field = f.text(u"AXTextField"_qs, Rect(100, 100, 200, 30), f.window, std::nullopt, u"jane.doe@example.com"_qs);
    f.tree.node(field).rangeBounds = Rect(299, 100, 50, 20); // only 1 point of it inside the field
    // The field ends at x 300 and the glyphs start at 299, so the clipped strip is too narrow to
    // be kept. The walk does not fall back to the whole field either.
    EXPECT_TRUE(f.snapshot().sensitive.empty());
}

// A list or window can fill much of the capture, and a match in its title says nothing about where
// the text is drawn. No region is made from it, but the recorded title must not carry the text
// either.
TEST(AXSnapshotterSensitive, ContainerTextsAreNotScannedButStillMasked)
{
    Fixture f;
    f.text(u"AXList"_qs, Rect(100, 100, 200, 100), f.window, u"Inbox of jane.doe@example.com"_qs);
    f.tree.node(f.window).attributes.title = u"4111 1111 1111 1111 – Cards"_qs;
    const AXSnapshotter::Result result = f.snapshot();
    EXPECT_TRUE(result.sensitive.empty());
    EXPECT_EQ(withRole(result, u"AXList"_qs)->title, u"Inbox of ••••"_qs);
    EXPECT_EQ(withRole(result, u"AXWindow"_qs)->title, u"•••• – Cards"_qs);
}

TEST(AXSnapshotterText, CleaningTrimsDropsEmptyAndKeepsOneHundredTwentyCharacters)
{
    EXPECT_EQ(AXSnapshotter::cleanedAttributeText(u"  Save \n"_qs), u"Save"_qs);
    EXPECT_EQ(AXSnapshotter::cleanedAttributeText(u" \t\n"_qs), std::nullopt);
    EXPECT_EQ(AXSnapshotter::cleanedAttributeText(std::nullopt), std::nullopt);
    EXPECT_EQ(AXSnapshotter::cleanedAttributeText(QString(130, u'a')), QString(120, u'a'));
    QString faces;
    for (int i = 0; i < 130; ++i)
        faces += u"😀"_qs;
    // Each face takes two UTF-16 units, so 120 characters are 240 units. Cutting at 120 units
    // would keep only 60 faces, and an odd cut could split one in half.
    EXPECT_EQ(AXSnapshotter::cleanedAttributeText(faces)->size(), 240);
}

TEST(AXSnapshotterText, MaskingReplacesEveryMatchedStretch)
{
    const QString text = u"a@example.com and 10.0.0.1"_qs;
    const std::vector<SensitiveMatch> matches = SensitiveInfo::sensitiveMatches(text);
    ASSERT_EQ(matches.size(), 2u);
    // The first match shrinks from 13 units to 4, while the second's place, 18, is counted in the
    // original text. Replacing from the front without adjusting for that would mask the wrong
    // stretch.
    EXPECT_EQ(AXSnapshotter::maskedText(text, matches), u"•••• and ••••"_qs);
    EXPECT_EQ(AXSnapshotter::maskedText(text, {}), text);
}
