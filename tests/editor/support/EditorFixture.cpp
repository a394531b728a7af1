/*
 * Builds the captures, models, marks and pictures that editor tests start from, and runs pending
 * work to a known end. A spec becomes a Capture through makeCapture, and makeModel wraps that in
 * an EditorModel on the fixture's platform. Sample elements refer to one another by their position
 * in a table. The two waiting helpers differ in kind: settle gives timers a short real wait, while
 * finishPictureLoads repeats until nothing more arrives.
 */
#include "support/EditorFixture.h"

#include "support/EventCounter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QTest>
#include <QThreadPool>

namespace pixoranda::test {

Capture makeCapture(const CaptureSpec& spec)
{
    QImage image(spec.pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        // The format has 32 bits a pixel, so a row can be written as QRgb values; qRgb makes them
        // opaque, for which premultiplied and plain colours are the same.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // For 500 rows the band runs from row 167 to row 249, as the divisions round down to
            // 166 and 250 and both bounds are excluded.
            const bool band = y > image.height() / 3 && y < image.height() / 2;
            // Multiplying before dividing keeps the integer steps: at x = 400 of 800, red is 40 +
            // 90 = 130, whereas 400 / 800 alone would be 0.
            row[x] = qRgb(40 + 180 * x / std::max(1, image.width()), band ? 60 : 200, 90 + 120 * y / std::max(1, image.height()));
        }
    }
    Capture capture;
    capture.image = image;
    // The origin is away from zero and the size is in points: 800 × 500 pixels at density 2 give
    // 400 × 250.
    capture.rect = Rect(100, 50, spec.pixels.width() / spec.density, spec.pixels.height() / spec.density);
    capture.kind = spec.kind;
    capture.windowRelation = spec.relation;
    capture.windowFrame = spec.windowFrame;
    capture.windowCornerRadius = spec.windowCornerRadius;
    capture.screenSize = spec.screenSize;
    capture.elements = spec.elements;
    return capture;
}

std::unique_ptr<EditorModel> EditorFixture::makeModel(const CaptureSpec& spec, std::optional<FrameStyle> style)
{
    return makeModel(makeCapture(spec), std::move(style));
}

std::unique_ptr<EditorModel> EditorFixture::makeModel(Capture capture, std::optional<FrameStyle> style)
{
    return std::make_unique<EditorModel>(std::move(capture), std::move(style), platform());
}

// Reads the style from a throwaway model, which starts out as a newly opened window would.
TextStyle EditorFixture::rememberedTextStyle() { return makeModel()->currentTextStyle(); }

std::vector<UIElementSnapshot> sampleElements()
{
    struct Row {
        const char* role;
        std::optional<int> parent;
        Rect frame;
        int layer;
        int depth;
        const char* title;
    };
    // Frames are fractions of the shot: on 1000 × 500 points the "Save" button lies at (120, 30)
    // and measures 100 × 40. A parent is the index of a row above, so new rows belong at the end;
    // one put in between would shift the ids and leave later parents pointing at the wrong row.
    const Row rows[] {
        { "AXWindow", std::nullopt, Rect(0, 0, 1, 1), 1, 0, "Document" },
        { "AXToolbar", 0, Rect(0, 0, 1, 0.2), 1, 1, nullptr },
        { "AXGroup", 1, Rect(0.1, 0.05, 0.2, 0.1), 1, 2, nullptr },
        { "AXGroup", 2, Rect(0.1005, 0.05, 0.2, 0.1), 1, 3, nullptr },
        { "AXButton", 3, Rect(0.12, 0.06, 0.1, 0.08), 1, 4, "Save" },
        { "AXStaticText", 4, Rect(0.13, 0.07, 0.05, 0.04), 1, 5, "Save" },
        { "AXGroup", 0, Rect(0.5, 0.3, 0.4, 0.4), 1, 1, nullptr },
        { "AXGroup", 6, Rect(0.55, 0.35, 0.3, 0.3), 1, 2, nullptr },
        { "AXGroup", 7, Rect(0.6, 0.4, 0.2, 0.2), 1, 3, nullptr },
        { "AXStaticText", 8, Rect(0.65, 0.45, 0.1, 0.1), 1, 4, "Label" },
        { "AXPopover", std::nullopt, Rect(0.35, 0, 0.6, 0.25), 0, 0, nullptr },
        { "AXButton", 1, Rect(0.4, 0.05, 0.05, 0.05), 1, 2, "Small" },
        { "AXButton", 0, Rect(0.05, 0.8, 0.2, 0.1), 1, 1, "OK" },
        { "AXStaticText", 0, Rect(0.5, 0.8, 0.1, 0.05), 1, 1, nullptr },
    };
    std::vector<UIElementSnapshot> elements;
    for (const Row& row : rows) {
        UIElementSnapshot e;
        // Taken before the element is added, so the id equals the row's index.
        e.id = int(elements.size());
        e.parent = row.parent;
        e.role = QString::fromLatin1(row.role);
        // Rows without a title leave the element's own default in place.
        if (row.title)
            e.title = QString::fromLatin1(row.title);
        e.frame = row.frame;
        e.layer = row.layer;
        e.depth = row.depth;
        elements.push_back(e);
    }
    return elements;
}

CaptureSpec elementShot()
{
    CaptureSpec spec;
    spec.pixels = { 2000, 1000 };
    spec.screenSize = Size { 1000, 500 };
    spec.elements = sampleElements();
    return spec;
}

FrameStyle withBackground(bool on)
{
    FrameStyle style;
    style.backgroundOn = on;
    style.autoBalance = false;
    return style;
}

QImage filledPicture(int width, int height, QRgb fill)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Annotation box(Rect frame, AnnotationColor color) { return Annotation::make(AnnotationKind::box, frame, color); }

Annotation step(Point centre)
{
    // The frame has no extent; it only carries the centre.
    Annotation mark = Annotation::make(AnnotationKind::step, Rect(centre, Size {}), AnnotationColor::red);
    mark.number = 99;
    return mark;
}

Annotation onCanvas(Annotation mark)
{
    mark.onCanvas = true;
    return mark;
}

void settle()
{
    // Real time has to pass for a timer to fire; the call after it handles what the timers posted.
    QTest::qWait(5);
    QCoreApplication::processEvents();
}

void finishPictureLoads()
{
    // Done once the pool is idle and what was posted holds nothing more: only a handed-over
    // picture starts the next load. Asking the pool whether it is busy after sending is not
    // enough, since the load a handed-over picture started may already have ended, its picture
    // still waiting to be sent. A load hands each picture over as one queued call, counted here.
    EventCounter calls(*QCoreApplication::instance(), QEvent::MetaCall);
    for (;;) {
        QThreadPool::globalInstance()->waitForDone();
        // Read after the wait and before sending, so that the comparison covers just the calls
        // delivered in this round. One that finds none ends the loop; otherwise a delivered
        // picture may have started another load, which needs a new wait.
        const int before = calls.count;
        QCoreApplication::sendPostedEvents();
        if (calls.count == before)
            return;
    }
}

}
