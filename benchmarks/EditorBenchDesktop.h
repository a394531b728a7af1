#pragma once
// What the editor benchmarks share: a desktop of their own, the 5K capture and marks placed by kind.
#include "editor/EditorModel.h"
#include "support/EditorPlatformFixture.h"
#include "support/RichRecipe.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <array>
#include <chrono>
#include <vector>

namespace pixoranda::bench {

// One editor's desktop in a folder of its own, so nothing here touches the user's preferences or
// picture cache.
using BenchDesktop = test::EditorPlatformFixture;

// The 5K fixture at density 2 as a whole display with a window on it, so the editor opens fitted
// to the window and fills its corners.
inline Capture capture5K()
{
    Capture capture;
    capture.image = test::richShot();
    capture.rect = Rect(0, 0, 2560, 1440);
    capture.kind = Capture::Kind::display;
    capture.windowFrame = Rect(0.04, 0.05, 0.92, 0.9);
    capture.windowCornerRadius = 10;
    capture.screenSize = Size { 2560, 1440 };
    return capture;
}

// A capture of one colour, `pixels` at `density` pixels per point.
inline Capture filledCapture(QSize pixels, QColor fill, double density = 2)
{
    Capture capture;
    capture.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(fill);
    capture.rect = Rect(0, 0, pixels.width() / density, pixels.height() / density);
    return capture;
}

inline Annotation markAt(AnnotationKind kind, Rect frame, AnnotationColor color = AnnotationColor::red)
{
    Annotation mark = Annotation::make(kind, frame, color);
    if (kind == AnnotationKind::arrow) {
        mark.points = std::vector<Point> { frame.origin, { frame.maxX(), frame.maxY() } };
    } else if (kind == AnnotationKind::text) {
        mark.text = QStringLiteral("Check this value");
    }
    return mark;
}

// The shot marks of the rich recipe and 32 more boxes, arrows and texts around them: 50 marks.
inline std::vector<Annotation> fiftyShotMarks()
{
    std::vector<Annotation> marks = test::richRecipe().annotations;
    const std::array kinds { AnnotationKind::box, AnnotationKind::arrow, AnnotationKind::text, AnnotationKind::circle };
    for (int i = 0; marks.size() < 50; ++i)
        marks.push_back(markAt(kinds[i % kinds.size()], Rect(0.04 + 0.11 * (i % 8), 0.08 + 0.2 * (i / 8), 0.07, 0.05)));
    return marks;
}

// The rich recipe's shot marks, a grid of boxes, arrows, texts and circles, and `last` on top: 100 marks.
inline std::vector<Annotation> hundredMarks(const Annotation& last)
{
    std::vector<Annotation> marks = test::richRecipe().annotations;
    const std::array kinds { AnnotationKind::box, AnnotationKind::arrow, AnnotationKind::text, AnnotationKind::circle };
    for (int i = 0; marks.size() < 99; ++i)
        marks.push_back(markAt(kinds[i % kinds.size()], Rect(0.03 + 0.095 * (i % 10), 0.06 + 0.1 * (i / 10), 0.06, 0.04)));
    marks.push_back(last);
    return marks;
}

// Runs the posted events and layout requests a few rounds, until a shown window has settled.
inline void settleLayouts()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// A closed editor window leaves its last clipboard picture to be made on the thread pool and
// handed over a turn later: waiting for both keeps one window's closing work out of what the next
// measurement times.
inline void finishClosedWindows() { BenchDesktop::finishClosedWindows(); }

// Counts the paint events a widget tree receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& root)
    {
        root.installEventFilter(this);
        for (QWidget* child : root.findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    int paints = 0;

    // Runs the events until a paint arrives after the `before`-th.
    void waitBeyond(int before) const
    {
        while (paints == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // The same, giving up after `limit`: false when no paint came.
    bool waitBeyond(int before, std::chrono::milliseconds limit) const
    {
        QElapsedTimer waited;
        waited.start();
        while (paints == before && !waited.hasExpired(limit.count()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return paints != before;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// An editor of the 5K capture with those fifty marks and `selected` on top of them, selected.
struct SelectedMarkEditor {
    BenchDesktop desktop;
    EditorModel model { capture5K(), std::nullopt, desktop.platform() };

    explicit SelectedMarkEditor(const Annotation& selected)
    {
        std::vector<Annotation> marks = fiftyShotMarks();
        marks.push_back(selected);
        model.commitAnnotations(marks);
        model.setSelectedID(selected.id);
    }
};

}
