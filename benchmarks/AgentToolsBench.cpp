#include "mcp/MCPServer.h"

#include <QImage>
#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

Capture screenshot2560()
{
    Capture capture;
    capture.image = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-2560x1600.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    capture.rect = Rect(0, 0, 1280, 800);
    capture.kind = Capture::Kind::display;
    capture.screenSize = Size(1280, 800);
    return capture;
}

}

// The answer to a capture: facts, the picture resampled to 1024 pixels, encoded and in base64.
static void BM_CaptureResultPicture(benchmark::State& state)
{
    MCPSessionStore store;
    const MCPSession& session = store.create(screenshot2560(), FrameStyle());
    for (auto _ : state)
        benchmark::DoNotOptimize(MCPServer::captureResult(session, "Captured"));
}
BENCHMARK(BM_CaptureResultPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// Inspecting a capture of N elements: all of them for 300, a query over 8,000.
static void BM_InspectTool(benchmark::State& state)
{
    const int count = int(state.range(0));
    Capture capture = screenshot2560();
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
