#include "AccessibilityHarness.h"
#include "BenchBridge.h"
#include "BenchDocuments.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPServer.h"
#include "platform/Permissions.h"
#include "platform/X11Connection.h"
#include "render/ImageLayerStore.h"

#include <QImage>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

using namespace pixoranda;

// The answer to a capture: facts, the picture resampled to 1024 pixels, encoded and in base64.
static void BM_CaptureResultPicture(benchmark::State& state)
{
    MCPSessionStore store;
    const MCPSession& session = store.create(bench::display2560(), FrameStyle());
    for (auto _ : state)
        benchmark::DoNotOptimize(MCPServer::captureResult(session, "Captured"));
}
BENCHMARK(BM_CaptureResultPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// Inspecting a capture of N elements: all of them for 300, a query over 8,000.
static void BM_InspectTool(benchmark::State& state)
{
    const int count = int(state.range(0));
    Capture capture = bench::display2560();
    for (int i = 0; i < count; ++i) {
        UIElementSnapshot element;
        element.id = i;
        element.parent = i > 0 ? std::optional(i / 2) : std::nullopt;
        element.role = i % 3 ? QStringLiteral("AXButton") : QStringLiteral("AXStaticText");
        element.title = QStringLiteral("Item %1 of the list").arg(i);
        element.value = i % 5 ? std::optional(QStringLiteral("value %1").arg(i)) : std::nullopt;
        element.frame = Rect(0.0001 * (i % 9000), 0.0001 * (i % 7000), 0.05, 0.02);
        capture.elements.push_back(element);
    }
    MCPSessionStore store;
    MCPServer server(store);
    Json arguments { { "shot_id", store.create(std::move(capture), FrameStyle()).id }, { "limit", 300 } };
    if (count > 300)
        arguments["query"] = "item 7";
    for (auto _ : state)
        benchmark::DoNotOptimize(server.inspect(arguments));
}
BENCHMARK(BM_InspectTool)->Arg(300)->Arg(8000)->Unit(benchmark::kMillisecond);

// One capture call over the socket, from the line written to the reply read: a region of
// 2560 × 1600 with nothing accessible under it (0), or with the 300-row fixture window in it (1),
// whose accessibility walk then runs beside the grab. (Another benchmark's fixture window left
// open in this process would lie under the region too: run this one on its own for Arg 0.)
static void BM_AgentCaptureRoundTrip(benchmark::State& state)
{
    if (!X11Connection::isAvailable()) {
        state.SkipWithError("needs an X display");
        return;
    }
    static std::unique_ptr<test::AccessibleApp> fixture;
    if (state.range(0) == 1 && !fixture) {
        if (!test::startAccessibilityBus()) {
            state.SkipWithError("no accessibility bus");
            return;
        }
        requestPermission(PermissionKind::accessibility);
        fixture = test::AccessibleApp::qtFixture({ QStringLiteral("--caption"), QStringLiteral("Round Trip Fixture"),
            QStringLiteral("--items"), QStringLiteral("300"), QStringLiteral("--rect"), QStringLiteral("1200,200,500,700") });
        if (!fixture->waitUntilAccessible()) {
            state.SkipWithError("the fixture is not accessible");
            return;
        }
    }
    bench::LiveBridge live;
    live.server.routeBuiltInTools();
    const std::string line = "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"pixoranda_capture\","
                             "\"arguments\":{\"target\":\"region\",\"rect\":[0,0,2560,1600]}}}\n";
    // The first capture switches the fixture's accessibility on and builds its objects.
    if (!live.write(line) || !live.readLines(1)) {
        state.SkipWithError("no reply");
        return;
    }
    const Json first = Json::parse(live.lastLine);
    if (first["result"].value("isError", false)) {
        state.SkipWithError(first.dump().substr(0, 300).c_str());
        return;
    }
    for (auto _ : state) {
        if (!live.write(line) || !live.readLines(1)) {
            state.SkipWithError("no reply");
            break;
        }
        state.PauseTiming();
        live.store.sessions.clear();
        state.ResumeTiming();
    }
    const Json facts = Json::parse(Json::parse(live.lastLine)["result"]["content"][0]["text"].get<std::string>());
    state.counters["elements"] = facts.value("element_count", 0.0);
}
BENCHMARK(BM_AgentCaptureRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window list with 20 windows of another program open (and the displays).
static void BM_ListWindows(benchmark::State& state)
{
    if (!X11Connection::isAvailable() || !test::startWindowManager()) {
        state.SkipWithError("needs an X display and its window manager");
        return;
    }
    constexpr int count = 20;
    std::vector<std::unique_ptr<QProcess>> windows;
    for (int i = 0; i < count; ++i) {
        auto window = std::make_unique<QProcess>();
        window->start(QStringLiteral("xmessage"), { QStringLiteral("-geometry"), QStringLiteral("300x200+%1+%2").arg(40 * i).arg(30 * i),
            QStringLiteral("-title"), QStringLiteral("Listed %1").arg(i), QStringLiteral("A window to list") });
        windows.push_back(std::move(window));
    }
    MCPSessionStore store;
    MCPServer server(store);
    const auto listed = [&] {
        const Json result = server.listWindows(Json::object());
        return Json::parse(result["content"][0]["text"].get<std::string>())["windows"].size();
    };
    test::waitUntil([&] { return listed() >= size_t(count); }, 10000);
    const size_t rows = listed();
    for (auto _ : state)
        benchmark::DoNotOptimize(server.listWindows(Json::object()));
    state.counters["windows"] = double(rows);
    for (auto& window : windows) {
        window->kill();
        window->waitForFinished(3000);
    }
    if (rows < size_t(count))
        state.SkipWithError("the windows were not all listed");
}
BENCHMARK(BM_ListWindows)->Unit(benchmark::kMillisecond);

// From the browser run's two shots (2880 × 1800 at 2× and a 1179 × 2556 phone page) to the reply:
// three sessions, the laptop and the phone operations, the mockup's render and its picture. The
// tool draws the picture off the GUI thread; `gui_thread_ms` is what the GUI thread does (the
// sessions and their operations), the time the whole road to the answer.
static void BM_DesktopMobileMockup(benchmark::State& state)
{
    const QImage shot = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-2560x1600.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage large = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Capture desktop;
    desktop.image = shot.scaled(2880, 1800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    desktop.rect = Rect(0, 0, 1440, 900);
    desktop.kind = Capture::Kind::window;
    desktop.appName = QStringLiteral("chromium");
    Capture mobile;
    mobile.image = large.copy(1200, 200, 1179, 2556);
    mobile.rect = Rect(0, 0, 393, 852);
    mobile.kind = Capture::Kind::area;
    MCPSessionStore store;
    MCPServer server(store);
    double guiSeconds = 0;
    for (auto _ : state) {
        Json reply;
        try {
            const auto begun = std::chrono::steady_clock::now();
            const MCPServer::DesktopMobileSessions made = server.desktopMobileSessions(desktop, mobile);
            guiSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
            reply = MCPServer::desktopMobileAnswer(made);
        } catch (const MCPOperationError& failure) {
            state.SkipWithError(failure.description.c_str());
            break;
        }
        if (reply["content"].size() != 2) {
            state.SkipWithError("no mockup picture");
            break;
        }
        state.PauseTiming();
        store.sessions.clear();
        // The phone picture's file is written beside the answer; one call's file at a time.
        ImageLayerStore::shared().finishWrites();
        state.ResumeTiming();
    }
    state.counters["gui_thread_ms"] = benchmark::Counter(guiSeconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DesktopMobileMockup)->Unit(benchmark::kMillisecond)->UseRealTime();
