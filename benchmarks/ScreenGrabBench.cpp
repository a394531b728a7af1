#include "platform/ScreenGrabber.h"
#include "platform/X11Connection.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

void grabWholeScreen(benchmark::State& state, ScreenGrabber::Method method)
{
    if (!X11Connection::isAvailable()) {
        state.SkipWithError("needs an X display");
        return;
    }
    ScreenGrabber grabber(X11Connection::connection(), X11Connection::rootWindow(), method);
    const QRect root = grabber.rootBounds();
    if (grabber.method() != method) {
        state.SkipWithError("the server lacks MIT-SHM");
        return;
    }
    for (auto _ : state) {
        QImage image = grabber.grab(root);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::to_string(root.width()) + "x" + std::to_string(root.height()));
}

void BM_GrabDisplayShm(benchmark::State& state)
{
    grabWholeScreen(state, ScreenGrabber::Method::sharedMemory);
}

void BM_GrabDisplayGetImage(benchmark::State& state)
{
    grabWholeScreen(state, ScreenGrabber::Method::getImage);
}

void BM_GrabDisplayQScreen(benchmark::State& state)
{
    if (!X11Connection::isAvailable()) {
        state.SkipWithError("needs an X display");
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    for (auto _ : state) {
        QImage image = screen->grabWindow(0).toImage();
        benchmark::DoNotOptimize(image.constBits());
    }
}

}

BENCHMARK(BM_GrabDisplayShm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrabDisplayGetImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrabDisplayQScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
