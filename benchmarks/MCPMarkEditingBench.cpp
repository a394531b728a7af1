/*
 * Times a batch of 100 edits on a state that already holds 200 marks of five kinds. Marks and JSON
 * list are both built before bench::applyEveryRun is called. The list takes its ids from that same
 * start state, so the marks must be in place before the operations that name them.
 */
#include "OperationBatches.h"
#include "mcp/MCPOperations.h"
#include "support/RichRecipe.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace pixoranda;

namespace {

// 200 marks of the kinds an agent edits most: boxes, circles, arrows, texts and lenses.
std::vector<Annotation> twoHundredMarks()
{
    std::vector<Annotation> marks;
    for (int i = 0; i < 200; ++i) {
        // Twenty columns by ten rows, in fractions of the picture. The last mark, i = 199, starts
        // at 0.875, 0.84 and ends at 0.915, 0.89, so the grid stays inside. A step of 0.045
        // against a width of 0.04 keeps neighbours apart.
        const Rect frame(0.02 + (i % 20) * 0.045, 0.03 + (i / 20) * 0.09, 0.04, 0.05);
        const AnnotationKind kinds[] { AnnotationKind::box, AnnotationKind::circle, AnnotationKind::arrow,
            AnnotationKind::text, AnnotationKind::magnifier };
        Annotation mark = Annotation::make(kinds[i % 5], frame, AnnotationColor::blue);
        if (mark.kind == AnnotationKind::arrow)
            mark.points = std::vector<Point> { frame.origin, { frame.maxX(), frame.maxY() } };
        if (mark.kind == AnnotationKind::text) {
            mark.frame.size = Size();
            mark.text = QStringLiteral("Label %1").arg(i);
        }
        if (mark.kind == AnnotationKind::magnifier) {
            mark.source = frame.insetBy(frame.width() / 4, frame.height() / 4);
            mark.loupe = LoupeStyle { .look = LoupeStyle::Look::classic };
        }
        marks.push_back(std::move(mark));
    }
    return marks;
}

}

// 50 updates and 50 moves, each naming its mark by the first six characters of its id.
static void BM_UpdateMoveMarks100(benchmark::State& state)
{
    const auto capture = std::make_shared<const Capture>(test::richDisplayCapture());
    MCPOperations operations;
    operations.capture = capture;
    FrameStyle style;
    style.autoBalance = false;
    EditState start = EditState::initial(*capture, style);
    start.annotations = twoHundredMarks();

    Json list = Json::array();
    for (int i = 0; i < 100; ++i) {
        // Takes every second mark, up to index 198. Steps of two through five kinds still reach
        // each kind, ten times among the updates and ten among the moves.
        const Annotation& mark = start.annotations[std::size_t(i * 2)];
        const std::string id = markIDText(mark.id).substr(0, 6);
        if (i % 2 == 1) {
            list.push_back({ { "op", "move" }, { "mark_id", id }, { "dx", 12 }, { "dy", -8 } });
            continue;
        }
        // Only even i arrive here, so i % 4 halves the updates: 0, 4, 8 send a hex colour and 2,
        // 6, 10 a named one.
        Json update = { { "op", "update" }, { "mark_id", id }, { "color", i % 4 == 0 ? "#FF8800" : "red" } };
        if (mark.kind == AnnotationKind::box)
            update["rotation"] = 15;
        if (mark.kind == AnnotationKind::arrow)
            update["curved"] = true;
        if (mark.kind == AnnotationKind::magnifier)
            update["zoom"] = 3;
        // A text update therefore carries a colour alone.
        if (mark.kind != AnnotationKind::text)
            update["weight"] = "large";
        list.push_back(std::move(update));
    }
    bench::applyEveryRun(state, operations, list, start);
}
BENCHMARK(BM_UpdateMoveMarks100)->Unit(benchmark::kMicrosecond);
