#include "AccessibilityHarness.h"
#include "support/GuiStallProbe.h"
#include "onboarding/OnboardingView.h"
#include "platform/PermissionProbe.h"
#include "settings/PaneHost.h"
#include "settings/SettingsView.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <csignal>
#include <optional>

using namespace pixoranda;

namespace {

QImage paintedOnce(double ratio)
{
    SettingsView view({});
    view.resize(900, 620);
    QImage image(QSize(900, 620) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    view.render(&image);
    return image;
}

bool waitUntilExposed(QWidget& widget)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (widget.windowHandle() && widget.windowHandle()->isExposed())
            return true;
    }
    return false;
}

}

// Building the view in its window, laying it out and painting it once, as the first "Settings…"
// does (fonts already loaded by one warm-up).
void BM_SettingsFirstPaint(benchmark::State& state)
{
    const double ratio = double(state.range(0));
    paintedOnce(ratio);
    for (auto _ : state)
        benchmark::DoNotOptimize(paintedOnce(ratio));
}
BENCHMARK(BM_SettingsFirstPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One frame of the pane change: what the window repaints while the panes cross-fade.
void BM_SettingsPaneChangeFrame(benchmark::State& state)
{
    SettingsView view({});
    view.resize(900, 620);
    view.show();
    if (!waitUntilExposed(view)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    view.setPane(SettingsView::Pane::permissions);
    PaneHost* host = view.paneHost();
    if (!host->isChanging()) {
        state.SkipWithError("no pane change started");
        return;
    }
    double progress = 0;
    for (auto _ : state) {
        progress = progress >= 1 ? 0.05 : progress + 0.05;
        host->setProgress(progress);
        view.render(&image);
    }
}
BENCHMARK(BM_SettingsPaneChangeFrame)->Unit(benchmark::kMillisecond);

// The GUI thread's share of one permission tick with the accessibility bus up: asking, and taking
// the answer when it comes (its CPU time; the wait for the bus is not the GUI thread's).
void BM_PermissionTick(benchmark::State& state)
{
    if (!test::startAccessibilityBus()) {
        state.SkipWithError("no accessibility bus");
        return;
    }
    SystemPermissionProbe probe;
    QEventLoop loop;
    QObject::connect(&probe, &PermissionProbe::answered, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (auto _ : state) {
        probe.probe();
        guard.start(2000);
        loop.exec();
    }
}
BENCHMARK(BM_PermissionTick)->Unit(benchmark::kMicrosecond);

namespace {

void runEventsFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}

// The accessibility bus hangs (its launcher stopped): the settings window and the welcome tour
// are built, shown, asked for Accessibility from both and poll for three seconds. The longest
// stall of the GUI thread while they are built and afterwards (their first paint left out); every
// answer times out meanwhile. The views are built once beforehand, so fonts and styles are loaded.
void BM_PermissionProbeHungBusStall(benchmark::State& state)
{
    if (!test::startAccessibilityBus()) {
        state.SkipWithError("no accessibility bus");
        return;
    }
    const uint launcher = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.a11y.Bus")).value();
    if (launcher == 0) {
        state.SkipWithError("the accessibility bus has no process to stop");
        return;
    }
    const auto onboardingPeers = [] {
        OnboardingView::Peers peers;
        peers.installClaudeExtension = []() -> std::expected<void, QString> { return {}; };
        peers.findClaudeDesktop = [] { return std::optional<DesktopApplication>(); };
        peers.actions.openPrivacyPane = [](PermissionKind) { };
        return peers;
    };
    { // warm-up, with the bus answering
        SettingsView settings({});
        OnboardingView tour(OnboardingStep::access, [](bool) { }, onboardingPeers());
        settings.show();
        tour.show();
        runEventsFor(300);
    }
    double longest = 0, waiting = 0;
    for (auto _ : state) {
        ::kill(pid_t(launcher), SIGSTOP);
        {
            const auto keep = [&](const test::GuiStallProbe& stall) {
                if (stall.longestMs() > longest) {
                    longest = double(stall.longestMs());
                    waiting = stall.longestWaitingMs();
                }
            };
            PermissionActions actions;
            actions.openPrivacyPane = [](PermissionKind) { }; // no settings program is started
            std::optional<SettingsView> settings;
            std::optional<OnboardingView> tour;
            {
                const test::GuiStallProbe stall;
                settings.emplace(std::function<void()> {}, std::make_unique<SystemPermissionProbe>(), actions);
                tour.emplace(OnboardingStep::access, [](bool) { }, onboardingPeers());
                keep(stall);
            }
            // Their first paint is drawing, not waiting: left out.
            settings->resize(900, 620);
            settings->show();
            settings->setPane(SettingsView::Pane::permissions);
            tour->show();
            runEventsFor(200);
            const test::GuiStallProbe stall;
            settings->permissionActions().request(PermissionKind::accessibility);
            tour->allowAccessibility();
            runEventsFor(2800);
            keep(stall);
        }
        ::kill(pid_t(launcher), SIGCONT);
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["of_it_waiting_for_a_cpu_ms"] = waiting;
}
BENCHMARK(BM_PermissionProbeHungBusStall)->Unit(benchmark::kMillisecond)->Iterations(1);
