/*
 * Times the phone-view capture at three levels: searches of an accessibility tree, the picture and
 * element work on synthetic shots, and whole runs in a real browser. The search benchmarks share
 * one lazily started Chromium, while the synthetic ones build their input in memory. The whole
 * runs close that shared browser and keep another of their own, so benchmarks that need the shared
 * one have to run before them. Tree searches also report how many elements they read, which
 * explains their times.
 */
#include "AccessibilityHarness.h"
#include "mobile/ChromeMobileCapture.h"
#include "platform/Permissions.h"
#include "support/ChromiumSession.h"
#include "support/FakeAXTree.h"
#include "support/GuiStallProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace pixoranda;
using namespace Qt::StringLiterals;
using Capture_ = ChromeMobileCapture;

namespace {

// The browser on the test page, started once for every benchmark that needs it, with DevTools
// docked; none when it does not come up.
struct Browser {
    // The order of the members matters: desktop must exist before capture, which is built with it,
    // and steps, made from located and capture, comes last and so is destroyed first.
    std::unique_ptr<test::AccessibleApp> app;
    std::unique_ptr<test::Located> located;
    X11ChromeDesktop desktop;
    ChromeMobileCapture capture { [](const QString&) {}, desktop };
    std::optional<test::BrowserSteps> steps;
};

// The static's initializer runs once, so a failed start is remembered as null and not tried again.
// The reference to the owning pointer lets timeOneRun reset it; from then on browser() returns
// null and its users skip themselves.
std::unique_ptr<Browser>& sharedBrowser()
{
    static std::unique_ptr<Browser> shared = [] () -> std::unique_ptr<Browser> {
        if (!test::startAccessibilityBus() || !test::startWindowManager())
            return nullptr;
        auto started = std::make_unique<Browser>();
        started->app = test::AccessibleApp::chromium(test::browserPageURL());
        if (!started->app->waitUntilAccessible(30000))
            return nullptr;
        const auto pid = std::int32_t(started->app->pid());
        // The window may appear later than the process's accessibility, so it is looked up
        // repeatedly for up to 20 s; the pointer found is kept in started.
        if (!test::waitUntil([&] { return (started->located = test::locate(pid)) != nullptr; }, 20000))
            return nullptr;
        started->steps.emplace(*started->located, started->capture);
        if (!started->steps->openDevTools().devTools)
            return nullptr;
        return started;
    }();
    return shared;
}

Browser* browser()
{
    return sharedBrowser().get();
}

void BM_FindWebAreasChromium(benchmark::State& state)
{
    Browser* running = browser();
    if (!running) {
        state.SkipWithError("the browser did not come up with DevTools");
        return;
    }
    test::Located& located = *running->located;
    // The source's count goes on from earlier work, so only the difference belongs to this loop.
    const int readsBefore = located.source.elementsRead();
    for (auto _ : state) {
        const Capture_::WebAreas areas = Capture_::findWebAreas(located.source, located.axWindow);
        if (!areas.page || !areas.devTools)
            state.SkipWithError("the walk lost the page or DevTools");
        benchmark::DoNotOptimize(areas);
    }
    // Reads per pass: 300 reads in 3 passes give 100 nodes. The rate below multiplies back to the
    // 300 and lets the library divide by the elapsed time, so 0.15 s would show 2,000 per second.
    const double nodes = double(located.source.elementsRead() - readsBefore) / double(state.iterations());
    state.counters["nodes"] = nodes;
    state.counters["nodes_per_second"] = benchmark::Counter(nodes * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindWebAreasChromium)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeviceListSearchChromium(benchmark::State& state)
{
    Browser* running = browser();
    // A null browser stops the test before steps is used. Turning the toolbar on happens here,
    // untimed, because the device list is searched for in that state.
    if (!running || !running->steps->turnOnDeviceToolbar()) {
        state.SkipWithError("the browser did not come up with its device toolbar");
        return;
    }
    test::Located& located = *running->located;
    const Capture_::WebAreas areas = Capture_::findWebAreas(located.source, located.axWindow);
    if (!areas.devTools) {
        state.SkipWithError("no DevTools");
        return;
    }
    const int readsBefore = located.source.elementsRead();
    for (auto _ : state) {
        const std::optional<AXElement> control = Capture_::findDeviceListPopup(located.source, areas.devTools->element);
        if (!control) {
            state.SkipWithError("no device list");
            break;
        }
        // The roots widen from the popup itself to DevTools and then the whole application. Both
        // searches are timed together, and both count towards the nodes.
        const std::vector<AXElement> roots { *control, areas.devTools->element, located.application };
        benchmark::DoNotOptimize(Capture_::pickIPhoneItem(located.source, roots));
    }
    state.counters["nodes"] = double(located.source.elementsRead() - readsBefore) / double(state.iterations());
}
BENCHMARK(BM_DeviceListSearchChromium)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page, DevTools and 3,000 more elements in a window: the walk uses its whole budget.
void BM_FindWebAreasFake3000(benchmark::State& state)
{
    test::FakeAXTree tree;
    const AXElement window = tree.add(u"AXWindow"_s, Rect(0, 0, 1400, 1000));
    // Both areas have the same role; they differ in their frames and in the URL's scheme.
    tree.node(tree.add(u"AXWebArea"_s, Rect(0, 80, 900, 900), window)).url = u"https://example.org/"_s;
    tree.node(tree.add(u"AXWebArea"_s, Rect(900, 80, 500, 900), window)).url = u"devtools://devtools/bundled/devtools_app.html"_s;
    // 100 groups of 30 buttons make 3,000 buttons; the groups, the window and the two web areas
    // come on top, 3,103 elements in all.
    for (int group = 0; group < 100; ++group) {
        const AXElement parent = tree.add(u"AXGroup"_s, Rect(0, 0, 1400, 1000), window);
        for (int i = 0; i < 30; ++i)
            tree.add(u"AXButton"_s, Rect(i * 40, group * 10, 30, 8), parent);
    }
    for (auto _ : state) {
        const Capture_::WebAreas areas = Capture_::findWebAreas(tree, window);
        benchmark::DoNotOptimize(areas);
    }
    state.counters["nodes"] = double(tree.reads) / double(state.iterations());
}
BENCHMARK(BM_FindWebAreasFake3000)->Unit(benchmark::kMicrosecond);

// A 2800 × 1800 window shot at two pixels per point whose 375 × 667 page is drawn at 75 %.
Capture phoneViewShot(const Rect& page, double drawn)
{
    Capture shot;
    shot.rect = Rect(0, 0, 1400, 900);
    shot.image = QImage(2800, 1800, QImage::Format_ARGB32_Premultiplied);
    shot.image.fill(QColor(0xed, 0xf2, 0xfa));
    QPainter painter(&shot.image);
    // From here on the painter takes points: 2800 pixels over 1400 points is a factor of 2. At
    // 0.75 the 375 × 667 page fills 281.25 × 500.25 points, which is 562.5 × 1000.5 pixels from
    // pixel 564, 308.
    painter.scale(2, 2);
    painter.fillRect(QRectF(page.minX(), page.minY(), page.width() * drawn, page.height() * drawn), QColor(0x2f, 0x6f, 0xd6));
    return shot;
}

void BM_DetectPageZoom(benchmark::State& state)
{
    const Rect page(282, 154, 375, 667);
    const Capture shot = phoneViewShot(page, 0.75);
    // The page goes in at its full 375 × 667 size while the picture shows it at three quarters, so
    // the zoom has to come from the pixels.
    for (auto _ : state)
        benchmark::DoNotOptimize(Capture_::detectPageZoom(shot, page));
}
BENCHMARK(BM_DetectPageZoom)->Unit(benchmark::kMicrosecond);

// 8,000 elements spread over the window shot, half of them on the drawn page.
void BM_MakeMobileCapture8000(benchmark::State& state)
{
    const Rect page(282, 154, 375, 667);
    Capture shot = phoneViewShot(page, 0.75);
    for (int i = 0; i < 8000; ++i) {
        UIElementSnapshot element;
        element.id = i;
        // Halving the index puts each parent before its children and keeps the tree shallow: 7999
        // hangs under 3999, that under 1999, and 13 steps lead to the root, element 0, which has
        // no parent.
        element.parent = i > 0 ? std::optional(i / 2) : std::nullopt;
        element.role = u"AXStaticText"_s;
        element.value = u"Item %1"_s.arg(i);
        // Odd ids get x from 0.2 to just under 0.4, about the drawn page's span of 282/1400 to
        // 563/1400; even ids spread over nearly the full width. Frames are fractions of the shot,
        // and the differing moduli keep rows and columns from repeating together.
        const double x = i % 2 ? 0.2 + (i % 97) / 97.0 * 0.2 : (i % 89) / 89.0;
        element.frame = Rect(x, (i % 83) / 83.0 * 0.8, 0.02, 0.01);
        shot.elements.push_back(std::move(element));
    }
    const Rect area = Capture_::mobileArea(page, 0.75, shot.rect);
    size_t kept = 0;
    for (auto _ : state) {
        const std::optional<Capture> mobile = Capture_::makeMobileCapture(shot, u"Page - Chromium"_s, area, 0.75);
        // An empty result counts as 0 kept elements, so a failed capture shows in the counter.
        kept = mobile ? mobile->elements.size() : 0;
        benchmark::DoNotOptimize(mobile);
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_MakeMobileCapture8000)->Unit(benchmark::kMillisecond);

// Whole runs on a browser of their own, from DevTools closed to the returned shots; the restore
// that follows each run is awaited outside the timing. The GUI thread's longest stall is measured
// by a 1-ms timer that notes the longest gap between its ticks.
struct RunTimes {
    double seconds = 0;
    double longestStallMs = 0;
    double longestStallWaitingMs = 0; // of that stall, the time the thread was ready but had no CPU
    // False by default, so the empty value returned on an early exit reads as a failed run.
    bool ok = false;
};

// Performs one complete run and measures it. The browser is static: the first call pays for its
// start, before the clock begins, and later calls reuse it.
RunTimes timeOneRun()
{
    static std::unique_ptr<test::AccessibleApp> app;
    if (!app) {
        sharedBrowser().reset(); // one browser on the screen at a time
        app = test::AccessibleApp::chromium(test::browserPageURL());
        if (!app->waitUntilAccessible(30000))
            return {};
        test::waitUntil([&] { return test::locate(std::int32_t(app->pid())) != nullptr; }, 20000);
    }
    requestPermission(PermissionKind::accessibility);
    // Declared before capture, whose log callback writes into it, so the lines outlive the object
    // that appends to them.
    std::vector<QString> lines;
    ChromeMobileCapture capture(CaptureService(std::int32_t(QCoreApplication::applicationPid())),
        [&](const QString& line) { lines.push_back(line); }, 6, 4);
    std::optional<Capture_::RunResult> result;
    QElapsedTimer clock;
    clock.start();
    // Held in an optional so that it can be ended by hand: it starts just before the run and is
    // reset before the restore is awaited, which keeps the restore's stalls out of the figure.
    std::optional<test::GuiStallProbe> stall(std::in_place);
    // A plain event loop: the GUI thread does nothing else while the run goes on.
    QEventLoop loop;
    // The time limit only quits the loop. The result then stays empty and the run is reported as
    // not ok.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    capture.capture(std::nullopt, [&](Capture_::RunResult outcome) {
        result = std::move(outcome);
        loop.quit();
    });
    // The callback may already have run inside the call above. Its quit would then have come
    // before the loop started and had no effect, and exec would sit until the 30 s limit.
    if (!result)
        loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double longest = double(stall->longestMs()), longestWaiting = stall->longestWaitingMs();
    stall.reset();
    // The log line is the sign that the restore has finished. Without this wait the next run could
    // start while DevTools is still being put back, and capture would be destroyed in the middle
    // of it.
    test::waitUntil([&] { return !lines.empty() && lines.back().startsWith(u"Restore: DevTools"_s); }, 10000);
    // Two levels are checked: that an outcome arrived at all, and that it holds shots and not a
    // failure.
    return { seconds, longest, longestWaiting, result && result->has_value() };
}

void BM_DesktopMobileRunChromium(benchmark::State& state)
{
    for (auto _ : state) {
        const RunTimes times = timeOneRun();
        if (!times.ok) {
            state.SkipWithError("the run did not return both shots");
            break;
        }
        state.SetIterationTime(times.seconds);
    }
}
// Manual time leaves out the browser's start and the restore. The fixed count stops the library
// from repeating such long runs until it is satisfied.
BENCHMARK(BM_DesktopMobileRunChromium)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_DesktopMobileMainThreadStall(benchmark::State& state)
{
    RunTimes worst;
    for (auto _ : state) {
        const RunTimes times = timeOneRun();
        if (!times.ok) {
            state.SkipWithError("the run did not return both shots");
            break;
        }
        // The whole record is replaced, so the waiting share belongs to the same run as the stall.
        // Runs of 12 ms with 3 waiting and 9 ms with 8 waiting report 12 and 3.
        if (times.longestStallMs > worst.longestStallMs)
            worst = times;
    }
    state.counters["longest_stall_ms"] = worst.longestStallMs;
    state.counters["of_it_waiting_for_a_cpu_ms"] = worst.longestStallWaitingMs;
}
// The time column here covers everything timeOneRun does, the restore included; the two counters
// carry the result.
BENCHMARK(BM_DesktopMobileMainThreadStall)->Unit(benchmark::kMillisecond)->Iterations(2);

}
