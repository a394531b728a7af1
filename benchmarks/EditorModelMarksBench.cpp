// Pasting pictures, duplicating marks and hiding sensitive text on the 5K shot with 50 marks.
#include "EditorBenchDesktop.h"
#include "support/RichRecipe.h"

#include <QBuffer>
#include <QMimeData>
#include <benchmark/benchmark.h>

using namespace pixoranda;
using namespace pixoranda::bench;

namespace {

// A 4000 × 3000 screenshot-like picture as another application would offer it.
const QByteArray& picture4KPng()
{
    // The static local is filled by the first call and kept, so scaling and encoding happen once
    // and later calls hand back the same bytes. The first call comes from the untimed part of the
    // paste benchmark.
    static const QByteArray bytes = [] {
        // Ignoring the aspect ratio gives exactly 4000 by 3000 pixels whatever the shape of the
        // source.
        const QImage picture
            = test::richShot().scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return png;
    }();
    return bytes;
}

void offerPng(MemoryPasteboard& pasteboard)
{
    // The pasteboard takes ownership of the data, so each offer needs a new object; the PNG bytes
    // inside are the shared ones.
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("image/png"), picture4KPng());
    pasteboard.copyFromElsewhere(std::move(data));
}

}

static void BM_PasteImage4K(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), std::nullopt, desktop.platform());
    model.commitAnnotations(fiftyShotMarks());
    for (auto _ : state) {
        state.PauseTiming();
        offerPng(desktop.pasteboard());
        state.ResumeTiming();
        if (!model.pasteImage())
            state.SkipWithError("nothing was pasted");
        benchmark::DoNotOptimize(model.rendered().constBits());
        state.PauseTiming();
        // Waiting here, off the clock, keeps one round's file write from running into the next
        // round's timed paste.
        desktop.imageLayers().finishWrites(); // the file is written on the store's worker meanwhile
        model.undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteImage4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ctrl+D on a text with its highlight, until the copy is shown.
static void BM_DuplicateSelection5K(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), std::nullopt, desktop.platform());
    std::vector<Annotation> marks = fiftyShotMarks();
    const Annotation text = markAt(AnnotationKind::text, Rect(0.3, 0.62, 0, 0));
    Annotation highlight = markAt(AnnotationKind::highlight, Rect(0.3, 0.62, 0.1, 0.03), AnnotationColor::yellow);
    // The highlight names the text by its id, so the text has to exist first, even though it is
    // pushed after the highlight and so lies later in the list.
    highlight.attachedTo = text.id;
    marks.push_back(highlight);
    marks.push_back(text);
    model.commitAnnotations(marks);
    for (auto _ : state) {
        // Selected anew each round, so the copy is made from the original text whatever the last
        // duplication and undo left selected.
        model.setSelectedID(text.id);
        if (!model.duplicateSelection())
            state.SkipWithError("nothing was duplicated");
        benchmark::DoNotOptimize(model.rendered().constBits());
        state.PauseTiming();
        model.undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DuplicateSelection5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 sensitive regions, half of them under redactions already: 50 new ones and their commit.
static void BM_HideSensitiveInfo5K(benchmark::State& state)
{
    BenchDesktop desktop;
    Capture capture = capture5K();
    std::vector<Annotation> marks = fiftyShotMarks();
    const Size points = capture.pointSize();
    for (int i = 0; i < 100; ++i) {
        // A grid of ten by ten: i = 37 falls in column 7, row 3, at (0.68, 0.33). The steps of
        // 0.09 exceed the region's width and height, so no two regions overlap.
        const Rect region(0.05 + 0.09 * (i % 10), 0.06 + 0.09 * (i / 10), 0.06, 0.012);
        capture.sensitive.push_back({ SensitiveRegion::Kind::email, region });
        if (i % 2 == 0) {
            // Three points as fractions of the shot, which is the unit of the frames. Each
            // redaction reaches that far past its region on all four sides, hence twice the margin
            // in width and height.
            const double dx = 3 / points.width, dy = 3 / points.height;
            marks.push_back(markAt(AnnotationKind::redact,
                Rect(region.minX() - dx, region.minY() - dy, region.width() + 2 * dx, region.height() + 2 * dy)));
        }
    }
    EditorModel model(capture, std::nullopt, desktop.platform());
    model.commitAnnotations(marks);
    for (auto _ : state) {
        model.hideSensitiveInfo();
        benchmark::DoNotOptimize(model.rendered().constBits());
        state.PauseTiming();
        // Even values of i got a redaction above, which leaves the 50 odd ones to hide. The undo
        // below uncovers them again for the next round.
        if (model.annotations().size() != marks.size() + 50)
            state.SkipWithError("not the 50 uncovered regions");
        model.undo();
        state.ResumeTiming();
    }
    state.counters["partial"] = model.shotRenderCache().partialRenders();
    state.counters["whole"] = model.shotRenderCache().fullRenders();
}
BENCHMARK(BM_HideSensitiveInfo5K)->Unit(benchmark::kMillisecond)->UseRealTime();
