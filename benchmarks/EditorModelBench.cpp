#include "BenchDocuments.h"
#include "EditorBenchDesktop.h"
#include "editor/EditorModel.h"
#include "render/ImageLayerStore.h"
#include "support/RichRecipe.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

using namespace pixoranda;

namespace {

using bench::BenchDesktop;
using bench::capture5K;
using bench::markAt;
using bench::fiftyShotMarks;
using bench::filledCapture;

// A box in a free spot: not over the lens nor the spot it magnifies.
Annotation addedBox() { return markAt(AnnotationKind::box, Rect(0.14, 0.44, 0.1, 0.08), AnnotationColor::blue); }

// Times the edit to `edited`, recorded and shown, undoing it untimed after each, and counts how the
// shot was drawn.
void timeCommits(benchmark::State& state, EditorModel& model, const std::vector<Annotation>& edited)
{
    for (auto _ : state) {
        model.commitAnnotations(edited);
        benchmark::DoNotOptimize(model.rendered().constBits());
        state.PauseTiming();
        model.undo();
        state.ResumeTiming();
    }
    state.counters["partial"] = model.shotRenderCache().partialRenders();
    state.counters["whole"] = model.shotRenderCache().fullRenders();
}

}

static void BM_EditorModelInit5K(benchmark::State& state)
{
    BenchDesktop desktop;
    const Capture capture = capture5K();
    for (auto _ : state) {
        EditorModel model(capture, std::nullopt, desktop.platform());
        benchmark::DoNotOptimize(model.rendered().constBits());
    }
}
BENCHMARK(BM_EditorModelInit5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of editing: a box added to fifty marks, recorded and shown.
static void BM_CommitEdit5K(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), std::nullopt, desktop.platform());
    const std::vector<Annotation> base = fiftyShotMarks();
    model.commitAnnotations(base);
    std::vector<Annotation> edited = base;
    edited.push_back(addedBox());
    timeCommits(state, model, edited);
}
BENCHMARK(BM_CommitEdit5K)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_UndoRedo5K(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), std::nullopt, desktop.platform());
    std::vector<Annotation> marks = fiftyShotMarks();
    model.commitAnnotations(marks);
    marks.push_back(addedBox());
    model.commitAnnotations(marks);
    for (auto _ : state) {
        model.undo();
        model.redo();
        benchmark::DoNotOptimize(model.rendered().constBits());
    }
}
BENCHMARK(BM_UndoRedo5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The debounced refresh after a change that leaves the canvas layers as they are.
static void BM_RefreshCanvasLayersUnchanged(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), std::nullopt, desktop.platform());
    std::vector<Annotation> marks = fiftyShotMarks();
    const std::array kinds { AnnotationKind::box, AnnotationKind::arrow, AnnotationKind::text, AnnotationKind::highlight };
    for (int i = 0; i < 200; ++i) {
        Annotation mark = markAt(kinds[i % kinds.size()], Rect(0.005 * (i % 20), 0.002 * i, 0.03, 0.02));
        mark.onCanvas = true;
        marks.push_back(mark);
    }
    model.commitAnnotations(marks);
    model.refreshCanvasLayers();
    const int builds = model.canvasLayerBuilds();
    for (auto _ : state)
        model.refreshCanvasLayers();
    if (model.canvasLayerBuilds() != builds)
        state.SkipWithError("the unchanged layers were built again");
}
BENCHMARK(BM_RefreshCanvasLayersUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A lens on the canvas shows the output beneath it, so its layers are drawn on a rendered backdrop.
static void BM_BuildCanvasLayersBackdrop(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), std::nullopt, desktop.platform());
    std::vector<Annotation> marks = fiftyShotMarks();
    for (Annotation mark : test::richRecipe().canvasMarks)
        marks.push_back(mark);
    Annotation lens = markAt(AnnotationKind::magnifier, Rect(0.02, 0.8, 0.1, 0.16), AnnotationColor::white);
    lens.source = Rect(0.3, 0.3, 0.04, 0.06);
    lens.onCanvas = true;
    marks.push_back(lens);
    model.commitAnnotations(marks);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.buildCanvasLayers());
}
BENCHMARK(BM_BuildCanvasLayersBackdrop)->Unit(benchmark::kMillisecond)->UseRealTime();

// One edit among pictures on the 5K shot: three large pictures with shadows, one turned and one
// faded, under boxes, arrows and texts (no redaction, so the shot is redrawn in part), and then a
// box moved across them (0) or the turned picture moved (1), recorded and shown.
static void BM_CommitEditAmongPictures5K(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), std::nullopt, desktop.platform());
    std::vector<Annotation> marks;
    const Rect frames[] = { Rect(0.1, 0.15, 0.35, 0.4), Rect(0.3, 0.3, 0.35, 0.4), Rect(0.55, 0.2, 0.3, 0.45) };
    for (int i = 0; i < 3; ++i) {
        Annotation picture = markAt(AnnotationKind::image, frames[i]);
        // The painter draws from the shared store.
        picture.imageID = ImageLayerStore::shared().store(test::richShot().copy(QRect(400 * i, 300, 1800, 1200)));
        picture.imageStyle = ImageLayerStyle {};
        if (i == 1)
            picture.rotation = 12;
        if (i == 2)
            picture.imageStyle->opacity = 0.7;
        marks.push_back(std::move(picture));
    }
    const std::array kinds { AnnotationKind::box, AnnotationKind::arrow, AnnotationKind::text, AnnotationKind::circle };
    for (int i = 0; i < 32; ++i)
        marks.push_back(markAt(kinds[i % kinds.size()], Rect(0.04 + 0.11 * (i % 8), 0.08 + 0.2 * (i / 8), 0.07, 0.05)));
    model.commitAnnotations(marks);
    std::vector<Annotation> edited = marks;
    if (state.range(0) == 0)
        edited[3] = edited[3].offsetBy(0.3, 0.2);
    else
        edited[1] = edited[1].offsetBy(0.02, 0.03);
    timeCommits(state, model, edited);
}
BENCHMARK(BM_CommitEditAmongPictures5K)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full undo history: 200 snapshots of 100 marks, ten of them 500-point pencil strokes and ten of
// them pictures of 4000 pixels, which the snapshots name and never copy.
static void BM_UndoHistoryMemory(benchmark::State& state)
{
    BenchDesktop desktop;
    std::vector<QString> pictures;
    for (int i = 0; i < 10; ++i) {
        QImage picture(4000, 1000, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(20 * i, 90, 160));
        pictures.push_back(desktop.imageLayers().store(picture));
    }
    const Capture capture = filledCapture({ 1200, 800 }, QColor(230, 232, 236));

    std::vector<Annotation> marks;
    for (int i = 0; i < 100; ++i) {
        const Rect frame(0.009 * i, 0.3, 0.05, 0.05);
        if (i < 10) {
            Annotation stroke = markAt(AnnotationKind::pencil, frame);
            std::vector<Point> points;
            for (int p = 0; p < 500; ++p)
                points.push_back({ 0.1 + 0.0015 * p, 0.2 + 0.05 * i + 0.01 * (p % 7) });
            stroke.frame = pointsBoundingRect(points);
            stroke.points = std::move(points);
            marks.push_back(std::move(stroke));
        } else if (i < 20) {
            Annotation picture = markAt(AnnotationKind::image, frame);
            picture.imageID = pictures[i - 10];
            marks.push_back(std::move(picture));
        } else {
            marks.push_back(markAt(AnnotationKind::box, frame));
        }
    }

    for (auto _ : state) {
        EditorModel model(capture, std::nullopt, desktop.platform());
        model.commitAnnotations(marks);
        const qsizetype pictureBytes = desktop.imageLayers().pictureBytes();
        const struct mallinfo2 before = mallinfo2();
        for (int i = 0; i < EditorModel::undoLimit; ++i) {
            marks[20 + i % 80].frame.origin.y = 0.3 + 0.001 * i; // one mark moved per step
            model.commitAnnotations(marks);
        }
        const struct mallinfo2 after = mallinfo2();
        state.counters["heldBytes"] = double(after.uordblks + after.hblkhd) - double(before.uordblks + before.hblkhd);
        state.counters["snapshots"] = double(model.undoStack().size());
        state.counters["pictureBytesChange"] = double(desktop.imageLayers().pictureBytes() - pictureBytes);
    }
}
BENCHMARK(BM_UndoHistoryMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

namespace {

// A 2560 × 1600 point shot holding the 8000-element snapshot and the 200-mark document, with
// the box tool chosen.
std::unique_ptr<EditorModel> hoverModel(BenchDesktop& desktop)
{
    Capture capture;
    capture.image = QImage(2560, 1600, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(236, 238, 242));
    capture.rect = Rect(0, 0, 2560, 1600);
    capture.elements = bench::fullSnapshot();
    auto model = std::make_unique<EditorModel>(capture, std::nullopt, desktop.platform());
    model->commitAnnotations(bench::busyDocument());
    model->setTool(AnnotationKind::box);
    return model;
}

std::vector<Point> pointerPath()
{
    std::vector<Point> path;
    for (int i = 0; i < 256; ++i)
        path.push_back({ 0.02 + (i % 16) * 0.06, 0.02 + (i / 16) * 0.06 });
    return path;
}

}

// One pointer move over the shot with the box tool: the hover and the element under it.
static void BM_HoverMove(benchmark::State& state)
{
    BenchDesktop desktop;
    const auto model = hoverModel(desktop);
    const std::vector<Point> path = pointerPath();
    size_t step = 0;
    for (auto _ : state) {
        model->setHoverShotPoint(path[step++ % path.size()]);
        model->refreshHover();
        model->refreshHoveredElement(true);
    }
}
BENCHMARK(BM_HoverMove)->Unit(benchmark::kMicrosecond);

// The same with the highlight climbed two levels and Alt held, the climb kept while the pointer moves.
static void BM_HoverMoveClimb(benchmark::State& state)
{
    BenchDesktop desktop;
    const auto model = hoverModel(desktop);
    model->setParentLevels(2);
    model->setOptionHeld(true);
    const std::vector<Point> path = pointerPath();
    size_t step = 0;
    for (auto _ : state) {
        model->setHoverShotPoint(path[step++ % path.size()]);
        model->refreshHover();
        model->refreshHoveredElement(false);
    }
}
BENCHMARK(BM_HoverMoveClimb)->Unit(benchmark::kMicrosecond);

namespace {

// The 5K shot with the 8000-element snapshot and fifty marks.
std::unique_ptr<EditorModel> clickModel(BenchDesktop& desktop)
{
    Capture capture = capture5K();
    capture.elements = bench::fullSnapshot();
    auto model = std::make_unique<EditorModel>(capture, std::nullopt, desktop.platform());
    model->commitAnnotations(fiftyShotMarks());
    return model;
}

Annotation firstText(const EditorModel& model)
{
    return *std::ranges::find(model.annotations(), AnnotationKind::text, &Annotation::kind);
}

}

// From a click to its mark: the press's target, the click with the box tool over an element,
// the commit and the shown shot.
static void BM_OneClickMark5K(benchmark::State& state)
{
    BenchDesktop desktop;
    const auto model = clickModel(desktop);
    model->setTool(AnnotationKind::box);
    const Point click { 0.3, 0.93 };
    const std::size_t before = model->annotations().size();
    for (auto _ : state) {
        const std::optional<EditorModel::HitTarget> target = model->hitTarget(click, std::nullopt);
        model->handleClick(1, target->space, target->point);
        benchmark::DoNotOptimize(model->rendered().constBits());
        state.PauseTiming();
        if (model->annotations().size() != before + 1)
            state.SkipWithError("the click made no mark");
        model->undo();
        model->deselect();
        state.ResumeTiming();
    }
    state.counters["whole"] = model->shotRenderCache().fullRenders();
    state.counters["partial"] = model->shotRenderCache().partialRenders();
}
BENCHMARK(BM_OneClickMark5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// A text opened for editing: the shot shown again without it.
static void BM_EditTextMark5K(benchmark::State& state)
{
    BenchDesktop desktop;
    const auto model = clickModel(desktop);
    const Annotation text = firstText(*model);
    for (auto _ : state) {
        model->editTextMark(text);
        benchmark::DoNotOptimize(model->rendered().constBits());
        state.PauseTiming();
        model->commitTextDraft(false);
        state.ResumeTiming();
    }
    state.counters["whole"] = model->shotRenderCache().fullRenders();
    state.counters["partial"] = model->shotRenderCache().partialRenders();
}
BENCHMARK(BM_EditTextMark5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// New words committed into the text being edited.
static void BM_CommitTextDraft5K(benchmark::State& state)
{
    BenchDesktop desktop;
    const auto model = clickModel(desktop);
    const Annotation text = firstText(*model);
    for (auto _ : state) {
        state.PauseTiming();
        model->editTextMark(text);
        TextDraft draft = *model->textDraft();
        draft.text = QStringLiteral("Save the draft before you leave");
        model->setTextDraft(draft);
        state.ResumeTiming();
        model->commitTextDraft(true);
        benchmark::DoNotOptimize(model->rendered().constBits());
        state.PauseTiming();
        model->undo();
        state.ResumeTiming();
    }
    state.counters["whole"] = model->shotRenderCache().fullRenders();
    state.counters["partial"] = model->shotRenderCache().partialRenders();
}
BENCHMARK(BM_CommitTextDraft5K)->Unit(benchmark::kMillisecond)->UseRealTime();
