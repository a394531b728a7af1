/*
 * Times captures on a live X display, both through callbacks that the GUI thread must process
 * events to receive. The area benchmark starts a separate form process, captures its rectangle
 * once untimed, then times whole captures through a nested event loop. The display benchmark puts
 * up windows of this process and times from the call to the picture callback, while the later
 * completion callback is waited for outside that figure. Without a display both are skipped with
 * an error.
 */
#include "capture/CaptureService.h"
#include "platform/X11Connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

// The form of the capture tests' fixture window, in a process of its own with its accessibility
// tree exposed, so the capture walks a real application.
class FixtureForm final {
public:
    explicit FixtureForm(QRect geometry)
    {
        // Starting from the system environment keeps DISPLAY and the rest, which the child needs
        // to open its window on the same display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(PIXORANDA_FIXTURE_WINDOW),
            { QString::number(geometry.x()), QString::number(geometry.y()), QString::number(geometry.width()),
                QString::number(geometry.height()), QStringLiteral("--widgets") });
        // The checks stop at the first failure: up to 5 s for the process to start, up to 10 s for
        // its first output, and that line must begin with "ready". Until then the constructor
        // blocks, so no capture starts before the form reports itself.
        m_ready = m_process.waitForStarted(5000) && m_process.waitForReadyRead(10000)
            && m_process.readLine().startsWith("ready");
    }
    ~FixtureForm()
    {
        // The wait after the kill lets the process end before m_process is destroyed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool isReady() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

// Turns the callback into a return value: a nested event loop runs until the callback has stored
// the result and quit it. The callback holds references to locals, which live on because the
// function stays in the loop until then.
CaptureService::Result captureAndWait(const CaptureService& service, const Rect& area)
{
    std::optional<CaptureService::Result> result;
    QEventLoop loop;
    service.captureArea(area, std::nullopt, [&result, &loop](CaptureService::Result value) {
        result = std::move(value);
        loop.quit();
    });
    loop.exec();
    return *result;
}

void BM_CaptureAreaWithElements(benchmark::State& state)
{
    if (!X11Connection::isAvailable()) {
        state.SkipWithError("needs an X display");
        return;
    }
    const QRect geometry(200, 150, 800, 600);
    FixtureForm form(geometry);
    if (!form.isReady()) {
        state.SkipWithError("the fixture window did not start");
        return;
    }
    const CaptureService service;
    // The area is exactly the rectangle the form was asked to take, so one geometry drives both.
    const Rect area(geometry.x(), geometry.y(), geometry.width(), geometry.height());
    // The first capture switches the application's accessibility on and waits for its tree.
    captureAndWait(service, area);
    size_t elements = 0;
    for (auto _ : state) {
        const CaptureService::Result result = captureAndWait(service, area);
        if (!result) {
            state.SkipWithError("the capture failed");
            return;
        }
        // Overwritten on each pass, so the counter reports the last capture's elements, not a sum.
        elements = result->elements.size();
    }
    state.counters["elements"] = double(elements);
}

// From the display capture's call to its picture, the moment an editor can show it, with that
// many windows of ours on the display (hidden for the grab, shown again after it).
void BM_DisplayCapturePicture(benchmark::State& state)
{
    if (!X11Connection::isAvailable()) {
        state.SkipWithError("needs an X display");
        return;
    }
    std::vector<std::unique_ptr<QWidget>> ours;
    for (int index = 0; index < state.range(0); ++index) {
        auto window = std::make_unique<QWidget>();
        // Bypassing the window manager leaves the windows undecorated and where they are put; the
        // offsets below stagger them, so the fifth lies at 100 + 60 × 4 = 340 and 100 + 40 × 4 =
        // 260.
        window->setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window->setAutoFillBackground(true);
        window->setGeometry(100 + 60 * index, 100 + 40 * index, 1200, 800);
        window->show();
        ours.push_back(std::move(window));
    }
    // With no windows the condition holds at once, so the run with argument 0 does not wait here.
    const auto allShown = [&ours] {
        return std::ranges::all_of(ours, [](const auto& window) { return window->windowHandle() && window->windowHandle()->isExposed(); });
    };
    // Handles events in short rounds until the condition holds or 5 s have passed. It does not
    // tell its caller which of the two ended the wait.
    const auto waitUntil = [](const std::function<bool()>& condition) {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    waitUntil(allShown);
    const CaptureService service;
    double wholeMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bool pictured = false, done = false;
        service.captureDisplay(
            0, [&done](CaptureService::Result) { done = true; },
            [&pictured, &state, &clock](Capture) {
                // The time is taken inside the callback, so the polling rounds of waitUntil add
                // nothing after the picture has arrived. Manual timing expects seconds, hence the
                // division by 1e9.
                pictured = true;
                state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
            });
        waitUntil([&pictured] { return pictured; });
        // The rest of the capture and the return of the windows stay out of the timing. The next
        // pass must begin with the windows exposed again, or it would have fewer of them to hide.
        state.PauseTiming();
        waitUntil([&done] { return done; });
        // Milliseconds from the same start to the completion callback; the counter keeps the last
        // pass's value.
        wholeMs = double(clock.nsecsElapsed()) / 1e6;
        waitUntil(allShown);
        state.ResumeTiming();
    }
    state.counters["whole_ms"] = wholeMs;
}

}

BENCHMARK(BM_CaptureAreaWithElements)->Unit(benchmark::kMillisecond)->UseRealTime();
// The arguments are the numbers of own windows: none, one and five.
BENCHMARK(BM_DisplayCapturePicture)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime();
