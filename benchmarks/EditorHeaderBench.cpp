// The editor header's paint and the colour popover's opening, the two pieces of chrome a user
// waits on while working.
#include "EditorBenchDesktop.h"
#include "controls/ColorGridPicker.h"
#include "controls/ColorWellView.h"
#include "editor/EditorModel.h"
#include "editorwindow/EditorAppearance.h"
#include "editorwindow/EditorHeader.h"
#include "support/EventCounter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWindow>
#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

Capture windowCapture()
{
    Capture capture = bench::filledCapture({ 2880, 1800 }, QColor(200, 210, 220));
    capture.kind = Capture::Kind::window;
    capture.appName = QStringLiteral("Notes");
    capture.windowTitle = QStringLiteral("Shopping list");
    capture.date = QDateTime::currentDateTime();
    return capture;
}

// A full paint of a 1440-point header at device pixel ratio 2, its symbols already drawn once.
void BM_HeaderPaint(benchmark::State& state)
{
    bench::BenchDesktop desktop;
    EditorModel model(windowCapture(), std::nullopt, desktop.platform());
    EditorHeader header(model);
    EditorAppearance::apply(header);
    header.resize(1440, 56);
    QImage image(header.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    header.render(&image);
    for (auto _ : state) {
        header.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// A click on a colour well to the end of the grid popover's first paint.
void BM_ColorPopoverOpen(benchmark::State& state)
{
    ColorWellView well(Color { 1, 0.35, 0.12 });
    well.resize(44, 24);
    well.show();
    for (int turn = 0; turn < 100 && !well.windowHandle()->isExposed(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    test::EventCounter counter(QEvent::Paint);
    for (auto _ : state) {
        well.click();
        ColorGridPicker* picker = well.picker();
        if (!picker) {
            state.SkipWithError("no popover");
            return;
        }
        counter.count = 0;
        picker->installEventFilter(&counter);
        while (counter.count == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        picker->removeEventFilter(&counter);
        QWidget* popover = picker->window();
        popover->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

}

BENCHMARK(BM_HeaderPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorPopoverOpen)->Unit(benchmark::kMillisecond);
