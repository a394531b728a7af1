/*
 * Builds one fixed render job and the capture it is drawn on, so that equal calls give equal
 * input. Small helpers turn points and sizes into annotations, and they all go through one factory
 * that gives each mark a running number as its id. The recipe builder restarts that number, so the
 * ids depend on the order in which it makes the marks.
 */
#include "support/RichRecipe.h"

namespace pixoranda::test {

namespace {

// Ids numbered from 1 in the order the marks are made, so every call gives the same value.
int nextId = 0;

// The id that comes with a new annotation is replaced by the counter in decimal, padded to twelve
// digits: the first mark ends in 000000000001.
Annotation mark(AnnotationKind kind, Rect frame, AnnotationColor color)
{
    Annotation annotation = Annotation::make(kind, frame, color);
    annotation.id = QUuid(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(++nextId, 12, 10, QLatin1Char('0')));
    return annotation;
}

Annotation arrow(Point from, Point to, AnnotationColor color, std::optional<Point> control = std::nullopt)
{
    // The control point comes third, after both ends, and counts towards the frame. The blue arrow
    // runs from x 0.50 to 0.45 with its control at 0.40, so the frame has to reach 0.40.
    std::vector<Point> points { from, to };
    if (control)
        points.push_back(*control);
    Annotation a = mark(AnnotationKind::arrow, pointsBoundingRect(points), color);
    a.points = points;
    return a;
}

Annotation text(Point origin, const QString& words, AnnotationColor color)
{
    // The frame has a fixed size; it is not measured from the words.
    Annotation t = mark(AnnotationKind::text, Rect(origin.x, origin.y, 0.2, 0.05), color);
    t.text = words;
    return t;
}

Annotation step(Point centre, std::int64_t number, AnnotationColor color)
{
    // The frame has no size: its origin alone carries the centre.
    Annotation s = mark(AnnotationKind::step, Rect(centre.x, centre.y, 0, 0), color);
    s.number = number;
    return s;
}

}

OutputRecipe richRecipe(bool tilted)
{
    // Without this a second call would number its marks from 21 instead of 1.
    nextId = 0;
    OutputRecipe recipe;
    recipe.style.backgroundOn = true;
    recipe.style.kind = FrameStyle::Kind::gradient;
    recipe.style.gradientIndex = 15; // "Blossom": two stops and four blobs
    recipe.style.padding = FrameStyle::Padding::medium;
    recipe.style.shadowOn = true;
    recipe.style.shadowAmount = 60;
    recipe.style.autoBalance = false;
    recipe.transparentCorners = true;
    recipe.mockup.on = tilted;

    using K = AnnotationKind;
    using C = AnnotationColor;
    std::vector<Annotation>& marks = recipe.annotations;
    marks.push_back(mark(K::highlight, { 0.08, 0.10, 0.30, 0.04 }, C::yellow));
    marks.push_back(mark(K::highlight, { 0.55, 0.62, 0.25, 0.035 }, C::green));
    marks.push_back(mark(K::redact, { 0.62, 0.08, 0.22, 0.05 }, C::black));
    marks.push_back(mark(K::spotlight, { 0.30, 0.30, 0.30, 0.25 }, C::black));
    // As fractions of a 5120 by 2880 shot, the lens is about 614 pixels each way and its source
    // about 205, a threefold enlargement.
    Annotation lens = mark(K::magnifier, { 0.75, 0.70, 0.12, 0.2133 }, C::white);
    lens.source = Rect(0.40, 0.40, 0.04, 0.0711);
    marks.push_back(lens);
    marks.push_back(arrow({ 0.10, 0.80 }, { 0.30, 0.55 }, C::red));
    marks.push_back(arrow({ 0.90, 0.20 }, { 0.66, 0.32 }, C::red));
    marks.push_back(arrow({ 0.50, 0.90 }, { 0.45, 0.62 }, C::blue, Point { 0.40, 0.80 }));
    marks.push_back(arrow({ 0.20, 0.20 }, { 0.28, 0.29 }, C::orange));
    marks.push_back(mark(K::box, { 0.05, 0.05, 0.35, 0.12 }, C::red));
    marks.push_back(mark(K::box, { 0.60, 0.05, 0.26, 0.10 }, C::blue));
    marks.push_back(mark(K::box, { 0.28, 0.28, 0.34, 0.29 }, C::purple));
    Annotation turned = mark(K::box, { 0.52, 0.58, 0.30, 0.08 }, C::green);
    turned.rotation = 8;
    marks.push_back(turned);
    marks.push_back(mark(K::circle, { 0.10, 0.40, 0.12, 0.18 }, C::orange));
    marks.push_back(mark(K::circle, { 0.70, 0.40, 0.10, 0.16 }, C::sky));
    marks.push_back(text({ 0.32, 0.72 }, QStringLiteral("Save the draft before leaving"), C::red));
    // Both steps are centred on the top left corner of a box above, the red and the blue one.
    marks.push_back(step({ 0.05, 0.05 }, 1, C::red));
    marks.push_back(step({ 0.60, 0.05 }, 2, C::yellow));

    // Around the shot, in unit coordinates of the canvas: a callout in the bottom padding pointing up.
    Annotation callout = text({ 0.40, 0.962 }, QStringLiteral("Release notes"), C::blue);
    callout.onCanvas = true;
    Annotation pointer = arrow({ 0.36, 0.975 }, { 0.30, 0.93 }, C::blue);
    pointer.onCanvas = true;
    // The callout was made first, so it has number 19 and the pointer 20, although the pointer
    // leads this list.
    recipe.canvasMarks = { pointer, callout };
    return recipe;
}

const QImage& richShot()
{
    // A fixture that cannot be read leaves a null image here for the rest of the process.
    static const QImage shot = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"))
                                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return shot;
}

Capture richDisplayCapture()
{
    Capture made;
    made.image = richShot();
    // 5120 by 2880 pixels at 2 per point make 2560 by 1440 points.
    made.rect = Rect(0, 0, made.image.width() / richScale, made.image.height() / richScale);
    made.kind = Capture::Kind::display;
    made.screenSize = made.rect.size;
    return made;
}

}
