#include "onboarding/Illustrations.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

using namespace pixoranda;

namespace {

// One frame of a 600 × 260 onboarding picture as its timer paints it, the phase stepping through
// the loop from frame to frame.
void onboardingFrame(benchmark::State& state, const std::function<Loop*()>& make, double ratio)
{
    std::unique_ptr<Loop> loop(make());
    loop->resize(600, 260);
    QImage frame(QSize(600, 260) * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    double phase = 0;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        loop->paintFrame(painter, phase);
        painter.end();
        phase += 1.0 / 97; // about 1.6 s of a 60 Hz loop, never the same frame twice in a row
        if (phase >= 1)
            phase -= 1;
    }
}

const bool registered = [] {
    const std::pair<const char*, std::function<Loop*()>> scenes[] = {
        { "intro", [] { return new IntroIllustration; } },
        { "screen", [] { return new ScreenIllustration; } },
        { "access", [] { return new AccessIllustration; } },
        { "connect", [] { return new ConnectIllustration(true, false); } },
        { "later", [] { return new LaterIllustration; } },
    };
    for (const auto& [name, make] : scenes)
        for (const int ratio : { 1, 2 })
            benchmark::RegisterBenchmark(
                (std::string("BM_OnboardingFrame/") + name + "/" + std::to_string(ratio)).c_str(),
                [make = make, ratio](benchmark::State& state) { onboardingFrame(state, make, ratio); })
                ->Unit(benchmark::kMillisecond);
    return true;
}();

}
