// Style edits that a colour well or a slider sends many times a second, on the 5K shot with 50 marks.
#include "EditorBenchDesktop.h"

#include <benchmark/benchmark.h>

using namespace pixoranda;
using namespace pixoranda::bench;

// One step of a colour well dragged over a selected box: coalesced into the run, through `rendered`.
static void BM_CustomColorEdit5K(benchmark::State& state)
{
    SelectedMarkEditor editor(markAt(AnnotationKind::box, Rect(0.14, 0.44, 0.1, 0.08), AnnotationColor::blue));
    EditorModel& model = editor.model;
    model.pickCustomColor(Color { 0.5, 0.2, 0.2 });
    int step = 0;
    for (auto _ : state) {
        model.pickCustomColor(Color { 0.5, 0.2 + 0.001 * (++step % 500), 0.2 });
        benchmark::DoNotOptimize(model.rendered().constBits());
    }
    if (model.undoStack().size() != 2)
        state.SkipWithError("the steps were not one run");
}
BENCHMARK(BM_CustomColorEdit5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of the pop-out scale slider: the pop-out dims the whole shot, and the lens whose spot
// it lifts shows it.
static void BM_PopOutScaleEdit5K(benchmark::State& state)
{
    SelectedMarkEditor editor(markAt(AnnotationKind::popOut, Rect(0.3, 0.3, 0.2, 0.15), AnnotationColor::blue));
    EditorModel& model = editor.model;
    model.setPopOutScale(1.2);
    int step = 0;
    for (auto _ : state) {
        model.setPopOutScale(1.1 + 0.001 * (++step % 300));
        benchmark::DoNotOptimize(model.rendered().constBits());
    }
    if (model.undoStack().size() != 2)
        state.SkipWithError("the steps were not one run");
}
BENCHMARK(BM_PopOutScaleEdit5K)->Unit(benchmark::kMillisecond)->UseRealTime();
