#include "capture/CaptureService.h"
#include "platform/X11Connection.h"

#include <QCoreApplication>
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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(PIXORANDA_FIXTURE_WINDOW),
            { QString::number(geometry.x()), QString::number(geometry.y()), QString::number(geometry.width()),
                QString::number(geometry.height()), QStringLiteral("--widgets") });
        m_ready = m_process.waitForStarted(5000) && m_process.waitForReadyRead(10000)
            && m_process.readLine().startsWith("ready");
    }
    ~FixtureForm()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool isReady() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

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
        elements = result->elements.size();
    }
    state.counters["elements"] = double(elements);
}

}

BENCHMARK(BM_CaptureAreaWithElements)->Unit(benchmark::kMillisecond)->UseRealTime();
