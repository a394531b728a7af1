/*
 * Pins down the rules that sort window lists into what a capture may use: which raw X11 entries
 * become WindowInfo at all, which windows are offered as candidates, which are worth an
 * accessibility snapshot, and how a capture rectangle relates to the window behind it. The lists
 * are hand-built and ordered front to back, so position decides who covers whom. The window() and
 * entry() helpers supply values that pass, and each case changes just what it is about.
 */
#include "capture/CaptureWindows.h"

#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// With the defaults this is a normal window at level 0 of process 50 with an owner and a title, so
// a test names only the arguments that should make a difference. The tests that exclude an own
// process use pid 1 for it.
WindowInfo window(std::uint32_t id, Rect bounds, std::int32_t pid = 50, int level = 0, std::optional<QString> owner = u"Editor"_qs,
                  std::optional<QString> title = u"Untitled"_qs)
{
    return { id, pid, bounds, level, std::move(owner), std::move(title) };
}

X11WindowEntry entry()
{
    X11WindowEntry e;
    e.id = 7;
    e.pid = 42;
    e.bounds = QRect(10, 20, 300, 200);
    e.ownerName = u"editor"_qs;
    e.title = u"Notes"_qs;
    return e;
}

}

TEST(WindowInfo, KeepsOnlyEntriesWithIdProcessAndBoundsThatAreVisible)
{
    struct Case {
        const char* what;
        std::function<void(X11WindowEntry&)> change;
        bool kept;
    };
    // Each case starts from a fresh entry(), so a rejection can only come from its own change. The
    // alpha limit is exclusive: 0.01 counts as invisible and 0.011 as visible. A missing owner
    // does not disqualify an entry, unlike a missing pid or missing bounds.
    for (const Case& c : std::initializer_list<Case> {
             { "complete", [](X11WindowEntry&) {}, true },
             { "no pid", [](X11WindowEntry& e) { e.pid.reset(); }, false },
             { "no bounds", [](X11WindowEntry& e) { e.bounds.reset(); }, false },
             { "alpha 0.01", [](X11WindowEntry& e) { e.alpha = 0.01; }, false },
             { "alpha 0.011", [](X11WindowEntry& e) { e.alpha = 0.011; }, true },
             { "a dock", [](X11WindowEntry& e) { e.systemWindow = true; }, false },
             { "a dropped owner", [](X11WindowEntry& e) { e.ownerName = u"Dropped"_qs; }, false },
             { "no owner", [](X11WindowEntry& e) { e.ownerName.reset(); }, true } }) {
        X11WindowEntry e = entry();
        c.change(e);
        EXPECT_EQ(WindowInfo::fromWindowListEntry(e, { u"Dropped"_qs }).has_value(), c.kept) << c.what;
    }
    EXPECT_EQ(WindowInfo::fromWindowListEntry(entry(), {}),
        (WindowInfo { 7, 42, Rect(10, 20, 300, 200), 0, u"editor"_qs, u"Notes"_qs }));
    // A missing owner is looked up among the dropped names as a null QString. The set holding only
    // "Dropped" let such an entry through above, while a set that holds a null QString drops it.
    X11WindowEntry ownerless = entry();
    ownerless.ownerName.reset();
    EXPECT_FALSE(WindowInfo::fromWindowListEntry(ownerless, { QString() }).has_value());
}

TEST(CaptureWindows, CandidatesAreOtherProcessesNormalWindowsOverFortyPoints)
{
    // The size limit is strict and applies to each side: window 1 fails at 40 wide although it is
    // 300 high, window 2 passes at 41 by 41. Window 3 belongs to the excluded process 1, 4 sits
    // above level 0 and 5 has a skipped owner. Window 6 has no owner and stays.
    const std::vector<WindowInfo> onScreen { window(1, Rect(0, 0, 40, 300)), window(2, Rect(0, 0, 41, 41)),
        window(3, Rect(0, 0, 500, 500), 1), window(4, Rect(0, 0, 500, 500), 50, 3), window(5, Rect(0, 0, 500, 500), 50, 0, u"Assistant"_qs),
        window(6, Rect(0, 0, 500, 500), 50, 0, std::nullopt) };
    // Windows missing from the on-screen list face a stricter test: each side must exceed 100
    // points, and the title must be present and not empty. So 7 passes at 101 by 101, 8 fails at
    // 100 wide, and 9 and 10 fail on their titles. Window 2 is in both lists and must come out
    // once.
    const std::vector<WindowInfo> all { window(2, Rect(0, 0, 41, 41)), window(7, Rect(0, 0, 101, 101)), window(8, Rect(0, 0, 100, 300)),
        window(9, Rect(0, 0, 300, 300), 50, 0, u"Editor"_qs, u""_qs), window(10, Rect(0, 0, 300, 300), 50, 0, u"Editor"_qs, std::nullopt),
        window(11, Rect(0, 0, 300, 300), 1), window(12, Rect(0, 0, 300, 300), 50, 0, u"Assistant"_qs) };
    auto ids = [](const std::vector<WindowInfo>& windows) {
        std::vector<std::uint32_t> result;
        for (const WindowInfo& w : windows)
            result.push_back(w.id);
        return result;
    };
    const QSet<QString> skipped { u"Assistant"_qs };
    EXPECT_EQ(ids(CaptureWindows::candidateWindows(onScreen, all, 1, skipped, false)), (std::vector<std::uint32_t> { 2, 6 }));
    // The last argument lets the second list in; its windows follow the on-screen ones, which keep
    // their order.
    EXPECT_EQ(ids(CaptureWindows::candidateWindows(onScreen, all, 1, skipped, true)), (std::vector<std::uint32_t> { 2, 6, 7 }));
}

TEST(CaptureWindows, SnapshotTargetsSkipCoveredWindowsAndStopAtTheMaximum)
{
    const Rect capture { 0, 0, 2000, 2000 };
    std::vector<WindowInfo> thirteen;
    // Windows are 100 wide and start 150 apart, so none covers another, and the last ends at 1900,
    // inside the capture. Only the maximum of 12 can drop the thirteenth.
    for (std::uint32_t i = 0; i < 13; ++i)
        thirteen.push_back(window(i, Rect(i * 150, 0, 100, 100), std::int32_t(100 + i)));
    const std::vector<AXWindowTarget> targets = CaptureWindows::snapshotTargets(thirteen, 12, capture);
    ASSERT_EQ(targets.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(targets[size_t(i)].layer, i + 1);
        EXPECT_EQ(targets[size_t(i)].pid, 100 + i);
    }

    // Window 2 lies wholly under 1, 4 is only 20 wide, 5 is not at level 0 and 6 starts right of
    // the capture. Window 3 is half hidden but reaches out to 550, so it stays.
    const std::vector<WindowInfo> stacked { window(1, Rect(0, 0, 500, 500), 1), window(2, Rect(100, 100, 200, 200), 2),
        window(3, Rect(50, 50, 500, 500), 3), window(4, Rect(600, 0, 20, 500), 4), window(5, Rect(600, 0, 300, 300), 5, 3),
        window(6, Rect(3000, 0, 300, 300), 6) };
    const std::vector<AXWindowTarget> visible = CaptureWindows::snapshotTargets(stacked, 12, capture);
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0], (AXWindowTarget { 1, Rect(0, 0, 500, 500), 1 }));
    // Layers count the targets kept, not the list positions: the third window gets layer 2.
    EXPECT_EQ(visible[1], (AXWindowTarget { 3, Rect(50, 50, 500, 500), 2 }));
    // A covered window still covers the ones behind it.
    const std::vector<WindowInfo> behind { window(1, Rect(0, 0, 500, 500), 1), window(2, Rect(0, 0, 600, 600), 2),
        window(3, Rect(0, 0, 550, 550), 3) };
    // Window 2 reaches past the 500-point edge of 1 and is kept, while 3 fits inside 2 and is
    // dropped, which leaves two.
    EXPECT_EQ(CaptureWindows::snapshotTargets(behind, 12, Rect(0, 0, 520, 520)).size(), 2u);
}

TEST(CaptureWindows, HostWindowPrefersTheFrontmostProcess)
{
    const std::vector<WindowInfo> windows { window(1, Rect(0, 0, 40, 400), 7), window(2, Rect(0, 0, 300, 300), 8),
        window(3, Rect(0, 0, 300, 300), 9) };
    const Rect capture { 10, 10, 100, 100 };
    EXPECT_EQ(CaptureWindows::hostWindow(windows, 9, capture)->id, 3u);
    // Process 7 is frontmost, but its only window is 40 wide and too small to be a host, so the
    // choice falls back to the first usable window in the list, as it does without a frontmost
    // process.
    EXPECT_EQ(CaptureWindows::hostWindow(windows, 7, capture)->id, 2u);
    EXPECT_EQ(CaptureWindows::hostWindow(windows, std::nullopt, capture)->id, 2u);
    // A frontmost process does not help when its window misses the capture.
    EXPECT_FALSE(CaptureWindows::hostWindow(windows, 9, Rect(1000, 1000, 10, 10)));
}

TEST(CaptureWindows, WindowFrameInCaptureIsTheVisiblePartInFractions)
{
    struct Case {
        Rect window;
        std::optional<Rect> frame;
    };
    const Rect capture { 100, 100, 400, 200 };
    // There is no frame when the window fills the capture, even with a fraction of a point to
    // spare, or when the visible part is too narrow, as at 19.9. The last window shows from (300,
    // 200) to the capture's corner at (500, 300): 200 of 400 across and 100 of 200 down, starting
    // halfway along both, so all four fractions are 0.5.
    for (const auto& [bounds, frame] : std::initializer_list<Case> { { Rect(0, 0, 1000, 1000), std::nullopt },
             { Rect(100, 100, 200, 200), Rect(0, 0, 0.5, 1) }, { Rect(100, 100, 19.9, 200), std::nullopt },
             { Rect(100, 100, 400.4, 200.2), std::nullopt }, { Rect(300, 200, 500, 500), Rect(0.5, 0.5, 0.5, 0.5) } }) {
        const std::vector<WindowInfo> windows { window(1, bounds) };
        EXPECT_EQ(CaptureWindows::windowFrameInCapture(windows, std::nullopt, capture), frame) << bounds.size.width;
    }
}

TEST(CaptureWindows, RelationIsDecidedByTheFrontWindowWithinSixPoints)
{
    const Rect bounds { 100, 100, 400, 300 };
    struct Case {
        const char* what;
        std::vector<WindowInfo> windows;
        Rect rect;
        WindowRelation relation;
    };
    const WindowInfo main = window(1, bounds, 50, 0, u"Editor"_qs);
    // The tolerance holds for each edge: moved by 5 the rectangle is still the whole window, 7
    // inward makes it a part and 7 outward makes it neither. Raised panels and windows only 40
    // wide are passed over, so the window behind them decides. In "the front one decides" the
    // rectangle lies inside the editor, but it also touches the front window and reaches beyond
    // it, and the search does not go on to the editor.
    for (const Case& c : std::initializer_list<Case> {
             { "shifted by 5", { main }, bounds.offsetBy(5, 5), WindowRelation::wholeWindow() },
             { "one edge 7 in", { main }, Rect(107, 100, 393, 300), WindowRelation::partOfWindow(u"Editor"_qs) },
             { "one edge 7 out", { main }, Rect(93, 100, 407, 300), WindowRelation::none() },
             { "inside", { main }, Rect(200, 200, 50, 50), WindowRelation::partOfWindow(u"Editor"_qs) },
             { "a panel in front", { window(2, Rect(150, 150, 100, 100), 60, 3, u"Panel"_qs), main }, Rect(160, 160, 20, 20),
                 WindowRelation::partOfWindow(u"Editor"_qs) },
             { "a thin window in front", { window(2, Rect(150, 150, 40, 400), 60, 0, u"Thin"_qs), main }, Rect(160, 160, 20, 20),
                 WindowRelation::partOfWindow(u"Editor"_qs) },
             { "the front one decides", { window(2, Rect(0, 0, 150, 150), 60, 0, u"Front"_qs), main }, Rect(120, 120, 100, 100),
                 WindowRelation::none() },
             { "no window", { main }, Rect(900, 900, 10, 10), WindowRelation::none() } }) {
        EXPECT_EQ(CaptureWindows::detectWindowRelation(c.windows, c.rect), c.relation) << c.what;
    }
}
