#include "model/AnnotationHitTester.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

using namespace pixoranda;

namespace {

// A busy document: 200 marks of every kind, 20 of them text (a few turned), spread over the shot.
std::vector<Annotation> busyDocument()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.02, 0.9);
    std::vector<Annotation> marks;
    const AnnotationKind others[] = { AnnotationKind::box, AnnotationKind::circle, AnnotationKind::arrow, AnnotationKind::pencil,
        AnnotationKind::highlight, AnnotationKind::step, AnnotationKind::magnifier, AnnotationKind::popOut, AnnotationKind::redact };
    for (int i = 0; i < 200; ++i) {
        const double x = unit(random), y = unit(random);
        const AnnotationKind kind = i % 10 == 0 ? AnnotationKind::text : others[i % std::size(others)];
        Annotation mark = Annotation::make(kind, { x, y, 0.05, 0.04 }, AnnotationColor::red);
        switch (kind) {
        case AnnotationKind::text:
            mark.text = QStringLiteral("Label %1: click here to continue").arg(i);
            if (i % 30 == 0)
                mark.rotation = 15;
            if (i % 20 == 0)
                mark.wrapWidth = 120;
            break;
        case AnnotationKind::arrow:
            mark.points = std::vector<Point> { { x, y }, { x + 0.05, y + 0.04 } };
            mark = mark.withArrowCurve(i % 2 == 0, 2560, 1600);
            break;
        case AnnotationKind::pencil: {
            std::vector<Point> stroke;
            for (int k = 0; k < 60; ++k)
                stroke.push_back({ x + k * 0.001, y + (k % 7) * 0.002 });
            mark.frame = pointsBoundingRect(stroke);
            mark.points = stroke;
            break;
        }
        case AnnotationKind::magnifier:
            mark.source = Rect { x + 0.1, y, 0.02, 0.02 };
            mark.loupe = LoupeStyle { LoupeStyle::Look::classic, LoupeStyle::Shape::rounded, LoupeStyle::Placement::callout };
            break;
        case AnnotationKind::box:
            mark.rotation = i % 3 == 0 ? 30 : 0;
            break;
        default:
            break;
        }
        marks.push_back(std::move(mark));
    }
    return marks;
}

}

// Runs on every pointer move over the canvas; text marks must be measured from the memo.
static void BM_TopmostAnnotation(benchmark::State& state)
{
    const std::vector<Annotation> marks = busyDocument();
    const Point pointers[] = { { 0.97, 0.97 }, { 0.5, 0.01 }, { 0.3, 0.3 }, { 0.6, 0.7 } };
    size_t n = 0;
    for (auto _ : state) {
        const Annotation* hit = AnnotationHitTester::topmostAnnotation(marks, pointers[n++ % std::size(pointers)], 2560, 1600);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_TopmostAnnotation)->Unit(benchmark::kMicrosecond);
