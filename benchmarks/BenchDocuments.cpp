/*
 * Builds the captures, element trees and annotations that the benchmarks work on. The generated
 * data follows from fixed formulas and a fixed random seed, so repeated runs measure the same
 * work. Element and mark positions are fractions of the image, not pixels.
 */
#include "BenchDocuments.h"

#include <QImage>
#include <functional>
#include <random>

namespace pixoranda::bench {

// Decoded and converted on the first call only; later calls return the same image.
const QImage& shot5K()
{
    static const QImage image = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"))
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

Capture display2560()
{
    Capture capture;
    capture.image = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-2560x1600.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Half the fixture's 2560 by 1600 pixels each way, as on a display with two pixels to a point.
    capture.rect = Rect(0, 0, 1280, 800);
    capture.kind = Capture::Kind::display;
    capture.screenSize = Size(1280, 800);
    return capture;
}

std::vector<UIElementSnapshot> buttonGrid()
{
    std::vector<UIElementSnapshot> elements;
    for (int i = 0; i < 300; ++i) {
        UIElementSnapshot element;
        element.id = i;
        element.role = QStringLiteral("AXButton");
        element.title = QStringLiteral("Button %1").arg(i);
        // Twenty columns and fifteen rows without overlap: button 299, in column 19 and row 14,
        // ends at 0.972 across and 0.948 down.
        element.frame = Rect(0.02 + (i % 20) * 0.048, 0.03 + (i / 20) * 0.062, 0.04, 0.05);
        elements.push_back(element);
    }
    return elements;
}

std::vector<UIElementSnapshot> fullSnapshot()
{
    static const char* roles[] { "AXGroup", "AXButton", "AXStaticText", "AXTextField", "AXImage", "AXCheckBox", "AXRow", "AXCell" };
    std::vector<UIElementSnapshot> elements;
    // Adds an element and then its children, depth first, so the id equals the index and a parent
    // comes before its children. A full window has 3280 elements over depths 0 to 7; three would
    // make 9840, so the limit of 8000 cuts the third short at 1440.
    std::function<void(Rect, std::optional<int>, int, int)> add = [&](Rect frame, std::optional<int> parent, int layer, int depth) {
        if (elements.size() >= 8000)
            return;
        UIElementSnapshot e;
        e.id = int(elements.size());
        e.parent = parent;
        // Spreads the roles among siblings: the first leaves, ids 7, 8 and 9 at depth 7, become
        // AXGroup, AXCell and AXRow.
        e.role = depth == 0 ? "AXWindow" : roles[(e.id * 7 + depth) % 8];
        e.title = QStringLiteral("Element %1").arg(e.id);
        e.frame = frame;
        e.layer = layer;
        e.depth = depth;
        elements.push_back(e);
        if (depth == 7)
            return;
        const int columns = 3;
        const double w = frame.width() / columns;
        // Each child takes a third of the width, drawn in by 2% so that the parent shows around
        // it.
        for (int c = 0; c < columns; ++c)
            add(Rect(frame.minX() + c * w, frame.minY(), w, frame.height()).insetBy(w * 0.02, frame.height() * 0.02), e.id, layer, depth + 1);
    };
    for (int window = 0; window < 3; ++window)
        add(Rect(0.05 + window * 0.1, 0.05 + window * 0.08, 0.7, 0.75), std::nullopt, 3 - window, 0);
    return elements;
}

std::vector<Annotation> busyDocument()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.02, 0.9);
    std::vector<Annotation> marks;
    const AnnotationKind others[] = { AnnotationKind::box, AnnotationKind::circle, AnnotationKind::arrow, AnnotationKind::pencil,
        AnnotationKind::highlight, AnnotationKind::step, AnnotationKind::magnifier, AnnotationKind::popOut, AnnotationKind::redact };
    for (int i = 0; i < 200; ++i) {
        const double x = unit(random), y = unit(random);
        // Every tenth mark is text, 20 in all; the rest cycle through the nine other kinds.
        const AnnotationKind kind = i % 10 == 0 ? AnnotationKind::text : others[i % std::size(others)];
        Annotation mark = Annotation::make(kind, { x, y, 0.05, 0.04 }, AnnotationColor::red);
        switch (kind) {
        case AnnotationKind::text:
            mark.text = QStringLiteral("Label %1: click here to continue").arg(i);
            // The two conditions overlap: mark 0 is rotated and wrapped, 20 only wrapped, 30 only
            // rotated.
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
            // The stroke is 0.059 wide, more than the 0.05 given to make, so the frame is taken
            // from its points.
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
