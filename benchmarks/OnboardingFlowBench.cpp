#include "onboarding/OnboardingPicture.h"
#include "onboarding/OnboardingView.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

// Both permissions granted, answered at once: the bench asks no desktop service.
class GrantedProbe final : public PermissionProbe {
public:
    PermissionFlags current() override { return { true, true }; }
    void probe() override { emit answered(current()); }
};

// One frame of a step change in the 600 × 660 window: the glow band between two steps' centres,
// the leaving and the entering picture cross-fading, and the texts, the progress stepping on
// from frame to frame.
void BM_OnboardingStepChangeFrame(benchmark::State& state)
{
    const double ratio = double(state.range(0));
    OnboardingView::Peers peers;
    peers.probe = std::make_unique<GrantedProbe>();
    peers.installClaudeExtension = []() -> std::expected<void, QString> { return {}; };
    peers.findClaudeDesktop = [] { return std::optional<DesktopApplication>(); };
    OnboardingView view(OnboardingStep::intro, [](bool) { }, std::move(peers));
    view.show();
    view.go(OnboardingStep::screen);
    if (!view.picture()->isChanging()) {
        state.SkipWithError("the step change did not start");
        return;
    }
    QImage frame(QSize(600, 660) * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    double progress = 0;
    for (auto _ : state) {
        QPainter painter(&frame);
        view.paintChangeFrame(painter, progress);
        painter.end();
        progress += 1.0 / 23; // the change lasts about 23 frames at 60 Hz
        if (progress > 1)
            progress -= 1;
    }
}
BENCHMARK(BM_OnboardingStepChangeFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}
