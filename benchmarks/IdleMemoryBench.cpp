// What the tray application holds while it sits idle: resident memory and threads of the whole
// process, 12 s after start and again 40 s after its last window closed, then after ten 5K editors
// came and went.
#include "AppProcess.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

using namespace pixoranda::bench;

constexpr qint64 afterStartMs = 12000;
constexpr qint64 afterLastWindowMs = 40000;

void sleepUntil(const QElapsedTimer& clock, qint64 ms)
{
    if (const qint64 left = ms - clock.elapsed(); left > 0)
        QThread::msleep(static_cast<unsigned long>(left));
}

struct Reading {
    double megabytes = 0;
    int threads = 0;
};

std::optional<Reading> read(qint64 pid)
{
    const std::optional<double> megabytes = residentMegabytes(pid);
    const std::optional<int> threads = threadCount(pid);
    if (!megabytes || !threads)
        return std::nullopt;
    return Reading { *megabytes, *threads };
}

// The application on its own display with an empty home and the tour done, under a window manager.
// Without an accessibility bus the tour comes back at its Accessibility step: closed first (it is
// the last window), as a user would.
class IdleApp final {
public:
    IdleApp()
    {
        if (!m_display.display())
            return;
        m_home.emplace(*m_display.display());
        m_session.emplace(m_home->environment());
        if (!m_session->isReady())
            return;
        m_app.setProcessEnvironment(m_session->environment());
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_started.start();
        m_app.start(QStringLiteral(PIXORANDA_EXECUTABLE), {});
        m_ready = m_app.waitForStarted() && closeWindow(QString::fromLatin1(welcomeTourTitle));
    }
    ~IdleApp()
    {
        m_app.terminate();
        m_app.waitForFinished(5000);
    }
    bool isReady() const { return m_ready; }
    qint64 pid() const { return m_app.processId(); }
    const QElapsedTimer& sinceStart() const { return m_started; }
    const QElapsedTimer& sinceLastWindow() const { return m_lastWindowClosed; }
    QString home() const { return m_home->path(); }

    bool closeWindow(const QString& title)
    {
        if (!closeWithAltF4(m_session->environment(), pid(), title))
            return false;
        m_lastWindowClosed.start();
        return true;
    }

    // A picture opened in the running copy, as a second launch with a file hands it over.
    bool open(const QString& path)
    {
        QProcess forward;
        forward.setProcessEnvironment(m_session->environment());
        forward.start(QStringLiteral(PIXORANDA_EXECUTABLE), { path });
        return forward.waitForFinished(10000) && forward.exitCode() == 0;
    }

private:
    OwnDisplay m_display;
    std::optional<AppHome> m_home;
    std::optional<DesktopSession> m_session;
    QProcess m_app;
    QElapsedTimer m_started;
    QElapsedTimer m_lastWindowClosed;
    bool m_ready = false;
};

void BM_IdleResidentMemory(benchmark::State& state)
{
    for (auto _ : state) {
        IdleApp app;
        if (!app.isReady()) {
            state.SkipWithError("the application or its desktop did not start");
            return;
        }
        sleepUntil(app.sinceStart(), afterStartMs);
        const std::optional<Reading> started = read(app.pid());
        sleepUntil(app.sinceLastWindow(), afterLastWindowMs);
        const std::optional<Reading> closed = read(app.pid());
        if (!started || !closed) {
            state.SkipWithError("the application ended");
            return;
        }
        state.counters["RSS_MB_after_start"] = started->megabytes;
        state.counters["threads_after_start"] = started->threads;
        state.counters["RSS_MB_after_close"] = closed->megabytes;
        state.counters["threads_after_close"] = closed->threads;
        state.counters["RSS_MB"] = std::max(started->megabytes, closed->megabytes);
        state.counters["threads"] = std::max(started->threads, closed->threads);
    }
}

// Ten editors of a 5K picture opened and closed one after another: what stays resident 40 s after
// the last one closed, against the idle figure before the first.
void BM_RssAfterTenEditors(benchmark::State& state)
{
    for (auto _ : state) {
        IdleApp app;
        if (!app.isReady()) {
            state.SkipWithError("the application or its desktop did not start");
            return;
        }
        const QString shot = app.home() + QStringLiteral("/TenEditorsShot.png");
        QImage picture(5120, 2880, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) // not one colour, so the picture is a real one to encode and show
            std::fill_n(reinterpret_cast<QRgb*>(picture.scanLine(y)), picture.width(), qRgb(y % 256, 120, 255 - y % 256));
        if (!picture.save(shot)) {
            state.SkipWithError("could not write the picture");
            return;
        }
        sleepUntil(app.sinceStart(), afterStartMs);
        const std::optional<Reading> idle = read(app.pid());
        for (int i = 0; i < 10; ++i) {
            if (!app.open(shot) || !app.closeWindow(QStringLiteral("TenEditorsShot"))) {
                state.SkipWithError("an editor did not open or close");
                return;
            }
        }
        sleepUntil(app.sinceLastWindow(), afterLastWindowMs);
        const std::optional<Reading> after = read(app.pid());
        if (!idle || !after) {
            state.SkipWithError("the application ended");
            return;
        }
        state.counters["idle_RSS_MB"] = idle->megabytes;
        state.counters["RSS_MB"] = after->megabytes;
        state.counters["threads"] = after->threads;
        state.counters["rss_delta_mb"] = after->megabytes - idle->megabytes;
    }
}

}

BENCHMARK(BM_IdleResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RssAfterTenEditors)->Iterations(1)->Unit(benchmark::kMillisecond);
