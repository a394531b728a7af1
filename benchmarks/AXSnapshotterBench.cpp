/*
 * Times AXSnapshotter's walk over a window's accessibility tree, once on a tree held in memory and
 * once over the real accessibility bus. Both benchmarks describe the window as an AXWindowTarget
 * and hand it to snapshot() together with the capture rectangle, using a new AXSnapshotter in each
 * run. The second one has to find its window in the window list first, since the window belongs to
 * another process; a missing bus or an unlisted window ends it with a message instead of a time.
 */
#include "AccessibilityHarness.h"
#include "capture/AXSnapshotter.h"
#include "capture/AtSpiTreeSource.h"
#include "capture/CaptureWindows.h"
#include "platform/Permissions.h"
#include "support/FakeAXTree.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

using namespace Qt::StringLiterals;

// A window of 8,100 labelled buttons in groups of 100, more than the walk's 8,000-element limit.
void BM_AXWalkFake8000(benchmark::State& state)
{
    const Rect captureRect { 0, 0, 2000, 1000 };
    test::FakeAXTree tree;
    const std::int32_t pid = 4242;
    const AXElement application = tree.addApplication(pid);
    const AXElement window = tree.add(u"AXWindow"_s, captureRect);
    tree.node(window).attributes.title = u"Inbox – Mail"_s;
    tree.addWindow(application, window);
    for (int group = 0; group < 81; ++group) {
        const AXElement parent = tree.add(u"AXGroup"_s, Rect(group, 0, 1900, 990), window);
        for (int i = 0; i < 100; ++i) {
            const int n = group * 100 + i;
            AXAttributes button;
            button.role = u"AXButton"_s;
            button.title = u"Message %1 from the team"_s.arg(n);
            // n runs on across the groups from 0 to 8099, so the titles differ. Each row takes
            // 1,900 buttons, one unit apart: n = 8099 lands at x = 499, y = 40, well inside the
            // capture rectangle.
            button.frame = Rect(n % 1900, n / 1900 * 10, 30, 8);
            tree.add(std::move(button), parent);
        }
    }
    const AXWindowTarget target { pid, captureRect, 1 };
    size_t elements = 0;
    for (auto _ : state) {
        AXSnapshotter snapshotter(1, tree, tree.clock());
        const AXSnapshotter::Result result = snapshotter.snapshot(std::span(&target, 1), std::nullopt, captureRect);
        elements = result.elements.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["elements"] = double(elements);
}
BENCHMARK(BM_AXWalkFake8000)->Unit(benchmark::kMillisecond);

// A real walk over the accessibility bus of the Qt fixture window with 300 list rows.
void BM_AXWalkQtFixture(benchmark::State& state)
{
    if (!test::startAccessibilityBus()) {
        state.SkipWithError("no accessibility bus");
        return;
    }
    requestPermission(PermissionKind::accessibility);
    // Static because the library may call this function several times to settle on an iteration
    // count: the fixture starts once and serves the later calls too.
    static std::unique_ptr<test::AccessibleApp> app = [] {
        auto started = test::AccessibleApp::qtFixture({ u"--caption"_s, u"Bench Fixture"_s, u"--items"_s, u"300"_s, u"--rect"_s, u"100,100,500,700"_s });
        started->waitUntilAccessible();
        return started;
    }();
    std::optional<WindowInfo> window;
    test::waitUntil([&] {
        // Title and size must both match the fixture's arguments; the position is not compared.
        for (const WindowInfo& w : CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly))
            if (w.title == u"Bench Fixture"_s && w.bounds.size == Size(500, 700))
                window = w;
        return window.has_value();
    }, 10000);
    if (!window) {
        state.SkipWithError("the fixture window is not listed");
        return;
    }
    const AXWindowTarget target { window->pid, window->bounds, 1 };
    const std::int32_t ownPID = std::int32_t(QCoreApplication::applicationPid());
    // The fixture builds its accessible objects on the first walk; time the walks after it.
    {
        AtSpiTreeSource source;
        AXSnapshotter(ownPID, source).snapshot(std::span(&target, 1), std::nullopt, window->bounds);
    }
    int nodes = 0;
    size_t elements = 0;
    for (auto _ : state) {
        AtSpiTreeSource source;
        AXSnapshotter snapshotter(ownPID, source);
        const AXSnapshotter::Result result = snapshotter.snapshot(std::span(&target, 1), std::nullopt, window->bounds);
        // The source is new in each run, so its reads are added up here, while the element count
        // is that of the last run.
        nodes += source.elementsRead();
        elements = result.elements.size();
    }
    // Divided by wall time because of UseRealTime, so waiting for the fixture's answers counts.
    state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
    state.counters["elements"] = double(elements);
}
BENCHMARK(BM_AXWalkQtFixture)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}
