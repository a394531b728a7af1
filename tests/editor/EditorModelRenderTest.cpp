/*
 * Checks that the shot an editor model shows after an edit has the same pixels as its marks
 * flattened onto the capture from scratch. The tests build a model from a fixture, commit, move,
 * restyle, undo or redo marks, then compare the model's picture with AnnotationRenderer::flatten
 * of the same marks, passed through fillShotCorners where a window's corners may be filled. Equal
 * pixels alone would also come from flattening whole each time, so the tests read the counters of
 * the model's shotRenderCache() too. Its changedBetween() works on cache keys, so a key has to be
 * taken from the shown picture before the edit is made.
 */
#include "support/EditorFixture.h"

#include "render/AnnotationRenderer.h"
#include "render/ImageLayerStore.h"
#include "render/WindowCornerFill.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <span>

namespace pixoranda::test {

namespace {

// Takes the place as fractions of the picture and cuts the product down to a whole pixel: in a
// picture 800 wide, 0.05 gives column 40. Both fractions must stay below 1, since 1 gives a column
// or row past the last.
QRgb pixel(const QImage& image, double x, double y)
{
    return image.pixel(int(x * image.width()), int(y * image.height()));
}

// Reads the same corner pixel in three states: filled while the shot is fitted to the window,
// still filled once a mark is committed, and back to the capture's own colour when fitting is
// turned off, with the mark still there.
TEST(EditorModelRender, ShowsTheMarksOnTheShotAndFillsTheWindowsCorners)
{
    EditorFixture fixture;
    CaptureSpec spec;
    spec.kind = Capture::Kind::display;
    spec.windowFrame = Rect(0.1, 0.1, 0.8, 0.8);
    spec.windowCornerRadius = 12;
    const auto model = fixture.makeModel(spec);
    ASSERT_TRUE(model->fitToWindow());
    const QImage& capture = model->capture().image;
    const QImage& shown = model->rendered();
    ASSERT_EQ(shown.size(), capture.size());
    // The window's top-left corner (pixel 80, 50) outside its rounded outline takes the colour
    // sampled just inside it; the window's middle and everything outside the window are untouched.
    const QColor sampled = capture.pixelColor(80 + 26, 50 + 3);
    EXPECT_EQ(shown.pixelColor(80, 50), sampled);
    // Without this the check above would also pass on a capture whose corner had the sampled
    // colour from the start, with nothing filled.
    EXPECT_NE(capture.pixelColor(80, 50), sampled);
    EXPECT_EQ(pixel(shown, 0.5, 0.5), pixel(capture, 0.5, 0.5));
    EXPECT_EQ(pixel(shown, 0.05, 0.05), pixel(capture, 0.05, 0.05));

    // The frame's left edge is at column 240 (0.3 of 800) and row 250 is its middle, so the
    // outline pixel read below, 230, 250, lies ten columns to the left of the frame itself.
    const Annotation red = box(Rect(0.3, 0.3, 0.4, 0.4), AnnotationColor::red);
    model->commitAnnotations({ red });
    const QImage& marked = model->rendered();
    // On the box's outline, red; well inside and outside it, the shot.
    EXPECT_EQ(marked.pixelColor(230, 250), QColor(255, 59, 48));
    EXPECT_EQ(pixel(marked, 0.5, 0.5), pixel(capture, 0.5, 0.5));
    EXPECT_EQ(pixel(marked, 0.2, 0.5), pixel(capture, 0.2, 0.5));
    EXPECT_EQ(marked.pixelColor(80, 50), sampled);

    model->setFitToWindow(false);
    EXPECT_EQ(model->rendered().pixelColor(80, 50), capture.pixelColor(80, 50));
    EXPECT_EQ(model->rendered().pixelColor(230, 250), QColor(255, 59, 48));
}

// Where two pictures of one size differ: the count of pixels and their bounding box.
std::string differingPixels(const QImage& a, const QImage& b)
{
    // Has to come first, because the loops take their bounds from `a` and use them on `b` as well.
    if (a.size() != b.size())
        return "sizes differ";
    QRect area;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Rows are read as raw 32-bit values, so both pictures need a format of four bytes a
        // pixel, and the same one, for equal values to mean equal colours.
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (ra[x] != rb[x]) {
                ++count;
                // Uniting with a null rectangle gives the other one, so the first differing pixel
                // starts the box. Differences at 3,4 and 7,4 end as x 3, y 4, width 5, height 1.
                area |= QRect(x, y, 1, 1);
            }
    }
    // The empty string stands for equal pictures, so callers compare with "" and a failing check
    // prints how many pixels differ and where.
    if (!count)
        return "";
    return QStringLiteral("%1 pixels in %2,%3 %4x%5").arg(count).arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()).toStdString();
}

// Opaque pixels of random colours, against which any pixel drawn differently shows.
void fillWithNoise(QImage& image, unsigned seed)
{
    // A fixed seed repeats the same noise on each run, so a failure can be brought back.
    std::mt19937 random(seed);
    for (int y = 0; y < image.height(); ++y) {
        // Writes whole 32-bit pixels, so the picture must already have its size and a format of
        // four bytes a pixel.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(int(random() % 256), int(random() % 256), int(random() % 256));
    }
}

// The pixels that changed from `before` to `now` outside `changed`, as differingPixels tells them.
std::string unreportedChanges(const QImage& before, const QImage& now, const QRegion& changed)
{
    // Puts the old pixels back wherever `changed` reaches, so what still differs from `before`
    // changed without being reported. If pixels 5 and 9 of a row changed and the region holds only
    // 5, the answer names one pixel at 9.
    QImage unchanged = now.copy();
    QPainter painter(&unchanged);
    // Source mode replaces pixels outright. The default mode would blend translucent old ones over
    // the new ones and leave differences that the region did report.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setClipRegion(changed);
    painter.drawImage(0, 0, before);
    painter.end();
    return differingPixels(unchanged, before);
}

// Every kind of mark, at random places and in random states, added, changed, removed, undone and
// redone: after each step the partly redrawn shot equals a whole flatten of the same marks.
void checkPartialRedraws(std::span<const AnnotationKind> kinds, int minimumPartials)
{
    EditorFixture fixture;
    CaptureSpec spec;
    spec.pixels = { 640, 400 };
    // A window on a display, so the partial redraws also have to keep the filled corners right
    // when marks reach into them.
    spec.kind = Capture::Kind::display;
    spec.windowFrame = Rect(0.05, 0.05, 0.9, 0.9);
    const auto model = fixture.makeModel(spec);
    // One generator gives both the marks and the edits, so a failing step number means the same
    // thing on the next run. Adding or dropping a single draw anywhere changes all the steps after
    // it.
    std::mt19937 random(20261219);
    const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    std::vector<QString> pictures;
    for (int i = 0; i < 3; ++i) {
        // The sizes are 90 × 70, 130 × 90 and 170 × 110. Alpha runs from 160 to 255, so what lies
        // under a picture shows through and has to be right as well; the colours are premultiplied
        // to suit the format.
        QImage picture(90 + 40 * i, 70 + 20 * i, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qPremultiply(qRgba(x * 3 % 256, y * 4 % 256, (x * y) % 256, 160 + (x ^ y) % 96)));
        // A mark refers to its picture by the id that store() returns, so the picture has to be in
        // the shared store before the mark is drawn.
        pictures.push_back(ImageLayerStore::shared().store(picture));
    }
    const auto randomMark = [&] {
        const AnnotationKind kind = kinds[std::uniform_int_distribution<size_t>(0, kinds.size() - 1)(random)];
        // Some marks stick out of the shot on purpose: one may start at -0.05, and one starting at
        // 0.9 with a width of 0.25 ends at 1.15. Redraws therefore have to cope with areas cut off
        // by the edges.
        const double x = uniform(-0.05, 0.9), y = uniform(-0.05, 0.9);
        Annotation mark = Annotation::make(kind, Rect(x, y, uniform(0.02, 0.25), uniform(0.02, 0.25)),
            AnnotationColor(std::uniform_int_distribution<int>(0, 8)(random)));
        switch (kind) {
        case AnnotationKind::arrow:
        case AnnotationKind::pencil: {
            std::vector<Point> points;
            for (int i = 0; i < (kind == AnnotationKind::pencil ? 6 : 2); ++i)
                points.push_back({ x + uniform(0, 0.2), y + uniform(0, 0.2) });
            mark.points = points;
            // The random frame given to make() has nothing to do with these points, so it is
            // replaced by one that bounds them.
            mark.frame = pointsBoundingRect(points);
            mark.weight = StrokeWeight(std::uniform_int_distribution<int>(0, 2)(random));
            break;
        }
        case AnnotationKind::text:
            mark.text = QStringLiteral("Note %1").arg(int(uniform(0, 100)));
            break;
        case AnnotationKind::magnifier:
            // On this 640 × 400 shot the lens is 96 × 96 pixels and its source 32 × 32, so the
            // frame is square and three times the size of the spot it shows.
            mark.frame.size = { 0.15, 0.24 };
            mark.source = Rect(uniform(0, 0.9), uniform(0, 0.9), 0.05, 0.08);
            if (uniform(0, 1) < 0.5)
                mark.loupe = LoupeStyle { LoupeStyle::Look::glass, LoupeStyle::Shape::circle, LoupeStyle::Placement::inPlace };
            break;
        case AnnotationKind::box:
            if (uniform(0, 1) < 0.3)
                mark.rotation = uniform(-30, 30);
            break;
        case AnnotationKind::image:
            mark.imageID = pictures[std::uniform_int_distribution<size_t>(0, pictures.size() - 1)(random)];
            mark.imageStyle = ImageLayerStyle {};
            mark.imageStyle->opacity = uniform(0, 1) < 0.4 ? uniform(0.2, 0.9) : 1;
            mark.imageStyle->shadow = uniform(0, 1) < 0.8;
            mark.imageStyle->border = uniform(0, 1) < 0.3;
            mark.imageStyle->cornerRadius = uniform(0, 30);
            if (uniform(0, 1) < 0.4)
                mark.rotation = uniform(-40, 40);
            break;
        default:
            break;
        }
        return mark;
    };
    int reported = 0;
    for (int i = 0; i < 200; ++i) {
        // A copy of its own: one sharing the picture would make the next update flatten it whole.
        const QImage before = model->rendered().copy();
        // Taken from the rendered shot and not from `before`, because a deep copy has a key of its
        // own, which the cache has never shown.
        const qint64 beforeKey = model->rendered().cacheKey();
        std::vector<Annotation> marks = model->annotations();
        // One draw picks the edit: undo below 0.12, redo to 0.2, removal to 0.35, a move to 0.55,
        // three new marks to 0.62, else one new mark. With no marks, a draw of 0.3 falls through
        // removal and move and adds three. With 14 marks a draw of 0.55 or more changes nothing,
        // so there are never more than 14: three are added only to 11 or fewer.
        const double choice = uniform(0, 1);
        if (choice < 0.12) {
            model->undo();
        } else if (choice < 0.2) {
            model->redo();
        } else if (choice < 0.35 && !marks.empty()) {
            marks.erase(marks.begin() + std::uniform_int_distribution<size_t>(0, marks.size() - 1)(random));
            model->commitAnnotations(marks);
        } else if (choice < 0.55 && !marks.empty()) {
            Annotation& moved = marks[std::uniform_int_distribution<size_t>(0, marks.size() - 1)(random)];
            moved = moved.offsetBy(uniform(-0.1, 0.1), uniform(-0.1, 0.1));
            model->commitAnnotations(marks);
        } else if (choice < 0.62 && marks.size() < 12) {
            // Several marks at once, far apart or not, as hiding sensitive text adds them.
            for (int added = 0; added < 3; ++added)
                marks.push_back(randomMark());
            model->commitAnnotations(marks);
        } else if (marks.size() < 14) {
            // The place runs from before the first mark to after the last, so a new mark can land
            // among the old ones and not just at the end.
            marks.insert(marks.begin() + std::uniform_int_distribution<size_t>(0, marks.size())(random), randomMark());
            model->commitAnnotations(marks);
        }
        // Drawn from the capture and the current marks alone, so it owes nothing to what the cache
        // kept from earlier steps.
        std::optional<QImage> whole = AnnotationRenderer::flatten(model->capture().image, model->annotations(),
            std::nullopt, std::nullopt, model->capture().pixelDensity());
        ASSERT_TRUE(whole);
        // The model's shot has the window's corners filled and a plain flatten does not, so the
        // same fill is applied before the two are compared.
        whole = model->fillShotCorners(*whole);
        ASSERT_EQ(differingPixels(model->rendered(), *whole), "") << "step " << i << " with "
                                                                  << model->annotations().size() << " marks";
        // What is reported as changed holds every pixel that did.
        if (const std::optional<QRegion> changed = model->shotRenderCache().changedBetween(beforeKey, model->rendered().cacheKey())) {
            ASSERT_EQ(unreportedChanges(before, model->rendered(), *changed), "") << "step " << i;
            // Counts only steps whose region holds something. A step that changed nothing, such as
            // a redo with nothing to redo, must not help to reach the minimum below.
            reported += !changed->isEmpty();
        }
    }
    // Guards the loop against passing for the wrong reason: a cache that flattened whole at each
    // step would match every time. With a minimum of 120, at least 120 partial redraws and 60
    // non-empty reports are needed in the 200 steps.
    EXPECT_GE(model->shotRenderCache().partialRenders(), minimumPartials);
    EXPECT_GE(reported, minimumPartials / 2);
}

// Edits that change a lens's spot far from its lens, or a dimming mark while the dimming stays:
// each is drawn again in part, around what changed and the lens that shows it, and equals a whole
// flatten.
TEST(EditorModelRender, EditsUnderDimmingAndFarFromTheirLensesAreRedrawnInPart)
{
    using K = AnnotationKind;
    // One starting set of marks and the single edit made to it. popOut and spotlight add the
    // dimming marks, and spotRedacted puts the redaction there before the edit. That last field
    // has a default, so the cases that leave it out start with a bare spot.
    struct Case {
        const char* name;
        std::optional<LoupeStyle> loupe;
        bool popOut;
        bool spotlight;
        std::function<void(std::vector<Annotation>&)> edit;
        bool spotRedacted = false;
    };
    const LoupeStyle glass { LoupeStyle::Look::glass, LoupeStyle::Shape::circle, LoupeStyle::Placement::callout };
    // The redaction spans 0.11 to 0.15 across and 0.12 to 0.15 down, inside the lens's source of
    // 0.1 to 0.16 by 0.1 to 0.2. It therefore changes the lens's picture too, though the lens
    // itself starts at 0.7, 0.6.
    const auto redactSpot = [](std::vector<Annotation>& marks) {
        marks.push_back(Annotation::make(K::redact, Rect(0.11, 0.12, 0.04, 0.03), AnnotationColor::black));
    };
    // Replaces the style and leaves the frame as it was, so comparing the marks' frames would not
    // show that anything changed.
    const auto growPopOut = [](std::vector<Annotation>& marks) {
        for (Annotation& m : marks)
            if (m.kind == K::popOut)
                m.popOut = PopOutStyle { 1.3, 12, true, true };
    };
    const auto moveSpotlight = [](std::vector<Annotation>& marks) {
        for (Annotation& m : marks)
            if (m.kind == K::spotlight)
                m = m.offsetBy(0.03, 0.02);
    };
    // The box between the spot and the lens lies on the callout's line.
    const auto moveBoxOnTheLine = [](std::vector<Annotation>& marks) {
        // The exact comparison holds because the frame is built from the same literal 0.4 and the
        // edit runs once. It tells this box from the green one, which starts at 0.3.
        for (Annotation& m : marks)
            if (m.kind == K::box && m.frame.minX() == 0.4)
                m = m.offsetBy(0.01, 0.01);
    };
    const std::vector<Case> cases {
        { "a redaction on a classic callout's spot, dimmed", std::nullopt, true, true, redactSpot },
        { "a redaction on a classic callout's spot", std::nullopt, false, false, redactSpot },
        { "a redaction on a glass callout's spot", glass, false, false, redactSpot },
        { "a pop-out over the spot grown", std::nullopt, true, true, growPopOut },
        { "a spotlight moved", std::nullopt, true, true, moveSpotlight },
        { "a box on the line of a callout whose spot is redacted", std::nullopt, false, false, moveBoxOnTheLine, true },
        { "the same, dimmed", std::nullopt, true, true, moveBoxOnTheLine, true },
        { "the same, glass", glass, false, false, moveBoxOnTheLine, true },
    };
    for (const Case& c : cases) {
        EditorFixture fixture;
        CaptureSpec spec;
        // No window frame is set, so the flatten is compared further down without filling any
        // corners.
        spec.pixels = { 640, 400 };
        const auto model = fixture.makeModel(spec);
        // The lens far from its spot, boxes between them, a pop-out over the spot.
        Annotation lens = Annotation::make(K::magnifier, Rect(0.7, 0.6, 0.2, 0.32), AnnotationColor::white);
        lens.source = Rect(0.1, 0.1, 0.06, 0.1);
        lens.loupe = c.loupe;
        std::vector<Annotation> marks { lens, box(Rect(0.4, 0.4, 0.1, 0.1)),
            box(Rect(0.3, 0.5, 0.2, 0.05), AnnotationColor::green) };
        // Goes in front of the lens and the boxes in the list, while the spotlight and the
        // redaction are added after them. Its frame, 0.05 to 0.21 by 0.06 to 0.22, holds the whole
        // spot.
        if (c.popOut)
            marks.insert(marks.begin(), Annotation::make(K::popOut, Rect(0.05, 0.06, 0.16, 0.16), AnnotationColor::blue));
        if (c.spotlight)
            marks.push_back(Annotation::make(K::spotlight, Rect(0.35, 0.1, 0.2, 0.2), AnnotationColor::black));
        if (c.spotRedacted)
            redactSpot(marks);
        model->commitAnnotations(marks);
        // The result is dropped on purpose: the call draws the starting marks, so that the edit
        // meets an up-to-date picture and the count taken next leaves this first drawing out.
        model->rendered();
        const int partials = model->shotRenderCache().partialRenders();
        c.edit(marks);
        model->commitAnnotations(marks);
        std::optional<QImage> whole = AnnotationRenderer::flatten(model->capture().image, model->annotations(),
            std::nullopt, std::nullopt, model->capture().pixelDensity());
        ASSERT_TRUE(whole);
        EXPECT_EQ(differingPixels(model->rendered(), *whole), "") << c.name;
        // Must follow the comparison above, since it is the rendered() call there that draws the
        // edit and moves the counter.
        EXPECT_GT(model->shotRenderCache().partialRenders(), partials) << c.name;
    }
}

// The pixels drawn again are known from any earlier picture through the updates since, and not
// across a whole flatten or from a picture that is not the one shown now.
TEST(EditorModelRender, ReportsWhatChangedSinceAnEarlierPicture)
{
    EditorFixture fixture;
    CaptureSpec spec;
    spec.pixels = { 640, 400 };
    const auto model = fixture.makeModel(spec);
    const ShotRenderCache& cache = model->shotRenderCache();
    model->commitAnnotations({ box(Rect(0.1, 0.1, 0.1, 0.1)) });
    // Rendered after each commit, so that every state has a picture and a key of its own. Two
    // commits before one rendering would leave no key for the state between them.
    const qint64 first = model->rendered().cacheKey();
    model->commitAnnotations({ box(Rect(0.1, 0.1, 0.1, 0.1)), box(Rect(0.7, 0.7, 0.1, 0.1)) });
    const qint64 second = model->rendered().cacheKey();
    std::vector<Annotation> marks = model->annotations();
    // In pixels the box spans 64 to 128 across and 40 to 80 down, then 60 to 100 down once moved
    // by 0.05 of 400. So 64, 60 is on its left edge both times, and 64, 85 only afterwards.
    marks[0] = marks[0].offsetBy(0, 0.05);
    model->commitAnnotations(marks);
    const qint64 third = model->rendered().cacheKey();
    ASSERT_NE(first, second);
    ASSERT_NE(second, third);

    const std::optional<QRegion> last = cache.changedBetween(second, third);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->contains(QPoint(64, 60)));   // the moved box, before and after
    EXPECT_TRUE(last->contains(QPoint(64, 85)));
    EXPECT_FALSE(last->contains(QPoint(480, 300))); // the other box stayed
    // From the first picture the region joins two updates: the adding of the second box, whose
    // middle is 480, 300 (0.75 of 640 and of 400), and the move of the first.
    const std::optional<QRegion> both = cache.changedBetween(first, third);
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->contains(QPoint(64, 60)));
    EXPECT_TRUE(both->contains(QPoint(480, 300)));
    // The same key twice gives an empty region, meaning nothing changed. That is a different
    // answer from the missing region below, which means the change is not known.
    EXPECT_EQ(cache.changedBetween(third, third), QRegion());
    EXPECT_FALSE(cache.changedBetween(second, first));    // not the picture shown
    EXPECT_FALSE(cache.changedBetween(12345, third));     // never shown

    // A pop-out dims the whole shot: flattened whole, which hides what came before.
    marks.push_back(Annotation::make(AnnotationKind::popOut, Rect(0.4, 0.4, 0.1, 0.1), AnnotationColor::blue));
    model->commitAnnotations(marks);
    EXPECT_FALSE(cache.changedBetween(third, model->rendered().cacheKey()));
}

// A selected pop-out stepped through its sizes, corners and shadow, as its sliders do, over a
// textured shot with marks under, across and over it: each step is drawn again in part and equals a
// whole flatten.
TEST(EditorModelRender, APopOutRestyledStepByStepIsRedrawnInPart)
{
    EditorFixture fixture;
    // The capture is made apart from the model so that it can be filled with noise before the
    // model takes it.
    Capture capture = makeCapture(CaptureSpec { .pixels = { 1280, 720 } });
    fillWithNoise(capture.image, 7);
    const auto model = fixture.makeModel(capture);
    using K = AnnotationKind;
    const auto arrow = [](Point from, Point to) {
        Annotation mark = Annotation::make(K::arrow, pointsBoundingRect({ from, to }), AnnotationColor::red);
        mark.points = std::vector<Point> { from, to };
        return mark;
    };
    Annotation lens = Annotation::make(K::magnifier, Rect(0.75, 0.7, 0.12, 0.21), AnnotationColor::white);
    lens.source = Rect(0.4, 0.4, 0.04, 0.07);
    Annotation text = Annotation::make(K::text, Rect(0.32, 0.72, 0.2, 0.05), AnnotationColor::red);
    text.text = QStringLiteral("Save the draft");
    Annotation popOut = Annotation::make(K::popOut, Rect(0.3, 0.6, 0.2, 0.12), AnnotationColor::red);
    popOut.popOut = PopOutStyle { .scale = 1.2 };
    // The spotlight, the purple box and the lens come before the pop-out in the list, the two
    // arrows and the text after it. A redraw of the pop-out has to bring back both groups around
    // it in the right order.
    model->commitAnnotations({ Annotation::make(K::spotlight, Rect(0.3, 0.3, 0.3, 0.25), AnnotationColor::black),
        Annotation::make(K::box, Rect(0.28, 0.28, 0.34, 0.29), AnnotationColor::purple), lens, popOut,
        arrow({ 0.1, 0.8 }, { 0.3, 0.55 }), arrow({ 0.5, 0.9 }, { 0.45, 0.62 }), text });
    // The setPopOut calls below name no mark, so which one they restyle rests on this selection.
    model->setSelectedID(popOut.id);
    // The check at the end wants one partial redraw for each of these eleven steps, so a step
    // added here has to cause one as well.
    const std::vector<std::function<void()>> steps {
        [&] { model->setPopOutScale(1.21); }, [&] { model->setPopOutScale(1.2); }, [&] { model->setPopOutScale(1.4); },
        [&] { model->setPopOutScale(1); }, [&] { model->setPopOutScale(1.13); }, [&] { model->setPopOutCornerRadius(0); },
        [&] { model->setPopOutCornerRadius(17.5); }, [&] { model->setPopOutCornerRadius(40); },
        [&] { model->setPopOutShadow(false); }, [&] { model->setPopOutScale(1.37); }, [&] { model->setPopOutShadow(true); },
    };
    const int partials = model->shotRenderCache().partialRenders();
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i]();
        std::optional<QImage> whole = AnnotationRenderer::flatten(model->capture().image, model->annotations(),
            std::nullopt, std::nullopt, model->capture().pixelDensity());
        ASSERT_TRUE(whole);
        ASSERT_EQ(differingPixels(model->rendered(), *whole), "") << "step " << i;
    }
    // An exact count, unlike the minimums elsewhere: a step flattened whole would make it too low,
    // and one drawn twice too high.
    EXPECT_EQ(model->shotRenderCache().partialRenders() - partials, int(steps.size()));
}

// A 640 × 400 shot for pictures: of a display, or of a window on one, whose corners are filled.
CaptureSpec pictureShot(bool window)
{
    CaptureSpec spec;
    spec.pixels = { 640, 400 };
    if (window) {
        spec.kind = Capture::Kind::display;
        spec.windowFrame = Rect(0.05, 0.05, 0.9, 0.9);
    }
    return spec;
}

// Pictures dropped one after another, overlapping, some turned or faded, onto a shot of pictures
// alone: each after the first is drawn in part, equals a whole flatten and reports every pixel it
// changed.
TEST(EditorModelRender, PicturesPutOnTopOfPicturesEqualAWholeFlatten)
{
    // On a display, on a window whose filled corners the pictures stay clear of, and on one whose
    // corner they step into.
    const struct {
        // Picture i starts at `first` plus i times `step` on both axes, and seven are added. With
        // 0.02 the last spans 0.37 to 0.62 across and 0.47 to 0.72 down, well inside the window.
        // With 0.09 the fifth spans 0.76 to 1.01 both ways, over the window's corner at 0.95,
        // 0.95.
        bool window;
        Point first;
        double step;
    } cases[] = { { false, { 0.25, 0.35 }, 0.02 }, { true, { 0.25, 0.35 }, 0.02 }, { true, { 0.4, 0.4 }, 0.09 } };
    for (const auto& [window, first, step] : cases) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(pictureShot(window));
        const auto picture = [&](int i, double rotation, double opacity) {
            QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels and the rounded rectangle leaves the corners
            // bare, so they have to be cleared first.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // Alpha goes from 200 for the first picture to 230 for the seventh. Being translucent,
            // they show when one beneath is missing or drawn twice.
            painter.setBrush(QColor::fromHsv(i * 50 % 360, 200, 230, 200 + i * 5));
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(0, 0, 120, 80), 20, 20);
            painter.end();
            Annotation layer = Annotation::make(AnnotationKind::image,
                Rect(first.x + step * i, first.y + step * i, 0.25, 0.25), AnnotationColor::blue);
            // The painter draws from the shared store.
            layer.imageID = ImageLayerStore::shared().store(image);
            layer.imageStyle = ImageLayerStyle {};
            layer.imageStyle->opacity = opacity;
            if (rotation != 0)
                layer.rotation = rotation;
            return layer;
        };
        const ShotRenderCache& cache = model->shotRenderCache();
        // Read before the first rendering. The check at the end allows one more whole flatten over
        // all six rounds.
        const int wholeBefore = cache.fullRenders();
        std::vector<Annotation> marks;
        int i = 0;
        // The third round adds two pictures in one commit, so a single update has to cope with
        // more than one.
        for (const int added : { 1, 1, 2, 1, 1, 1 }) {
            const QImage before = model->rendered().copy();
            const qint64 beforeKey = model->rendered().cacheKey();
            // Of the seven, those with i 1 and 4 are turned by 12 degrees and the one with i 3 is
            // faded. `i` is raised here too, so after the loop it is the number of pictures on the
            // shot.
            for (int n = 0; n < added; ++n, ++i)
                marks.push_back(picture(i, i % 3 == 1 ? 12 : 0, i % 4 == 3 ? 0.7 : 1));
            model->commitAnnotations(marks);
            std::optional<QImage> whole = AnnotationRenderer::flatten(model->capture().image, marks, std::nullopt,
                std::nullopt, model->capture().pixelDensity());
            ASSERT_TRUE(whole);
            whole = model->fillShotCorners(*whole);
            ASSERT_EQ(differingPixels(model->rendered(), *whole), "") << window << " with " << i << " pictures";
            const std::optional<QRegion> changed = cache.changedBetween(beforeKey, model->rendered().cacheKey());
            if (i == 1)
                continue; // the first is flattened whole
            ASSERT_TRUE(changed) << window << " with " << i << " pictures";
            ASSERT_EQ(unreportedChanges(before, model->rendered(), *changed), "") << window << " with " << i << " pictures";
        }
        EXPECT_LE(cache.fullRenders(), wholeBefore + 1) << window << ": none but the first flattened whole";
    }
}

// Pictures put on the shot, the first among them, are drawn on the pool: the shot shown stays as it
// was until the loop turns after the drawing, then shows a whole flatten's pixels and reports what
// changed; whatever asks for the rendered shot meanwhile gets the pictures in at once. On a display
// (shown as the capture itself) and on a window whose corners are filled.
TEST(EditorModelRender, PicturesPutOnTheShotAreDrawnOnThePoolAndShownOnceDrawn)
{
    for (const bool window : { false, true }) {
        SCOPED_TRACE(window ? "window" : "display");
        EditorFixture fixture;
        const auto model = fixture.makeModel(pictureShot(window));
        const auto picture = [](Rect frame, QColor fill) {
            QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
            image.fill(fill);
            Annotation layer = Annotation::make(AnnotationKind::image, frame, AnnotationColor::blue);
            layer.imageID = ImageLayerStore::shared().store(image); // the painter draws from the shared store
            layer.imageStyle = ImageLayerStyle {};
            return layer;
        };
        const auto flattened = [&](const std::vector<Annotation>& marks) {
            std::optional<QImage> whole = AnnotationRenderer::flatten(model->capture().image, marks, std::nullopt,
                std::nullopt, model->capture().pixelDensity());
            // If the flatten fails, the null picture makes differingPixels answer "sizes differ",
            // so the check fails with a message and nothing is dereferenced.
            return whole ? model->fillShotCorners(*whole) : QImage();
        };
        const ShotRenderCache& cache = model->shotRenderCache();
        int changes = 0;
        // Counts the signals, so that one sent when the drawing is done can be told from those
        // sent during the commit.
        QObject::connect(model.get(), &EditorModel::changed, [&] { ++changes; });
        std::vector<Annotation> marks;
        for (const Annotation& added : { picture(Rect(0.1, 0.1, 0.4, 0.4), QColor(200, 40, 40)),
                 picture(Rect(0.3, 0.3, 0.4, 0.4), QColor(40, 160, 60)) }) {
            SCOPED_TRACE(marks.size());
            // Asks for shownShot() and not rendered(), which would put the waiting pictures in at
            // once and leave nothing drawn on the pool to watch.
            const QImage before = model->shownShot().copy();
            const qint64 beforeKey = model->shownShot().cacheKey();
            marks.push_back(added);
            model->commitAnnotations(marks);
            ASSERT_TRUE(cache.drawsAddedPictures());
            // An equal key means the very picture shown before the commit, not merely one that
            // looks the same.
            EXPECT_EQ(model->shownShot().cacheKey(), beforeKey);
            const int committed = changes;
            // Both calls are needed: the first waits for the drawing on the pool, the second lets
            // this thread's event loop take the result in. The limit of 200 rounds turns a drawing
            // that never arrives into a failed check instead of a hang.
            for (int i = 0; i < 200 && cache.drawsAddedPictures(); ++i) {
                QThreadPool::globalInstance()->waitForDone();
                QCoreApplication::processEvents();
            }
            ASSERT_FALSE(cache.drawsAddedPictures());
            EXPECT_GT(changes, committed) << "announced once drawn";
            EXPECT_EQ(differingPixels(model->shownShot(), flattened(marks)), "");
            const std::optional<QRegion> changed = cache.changedBetween(beforeKey, model->shownShot().cacheKey());
            ASSERT_TRUE(changed);
            EXPECT_EQ(unreportedChanges(before, model->shownShot(), *changed), "");
        }

        // This time nothing waits for the pool or turns the loop: rendered() itself has to take
        // the picture in, after which the cache no longer counts as drawing. The order of the
        // three checks below matters for that reason.
        marks.push_back(picture(Rect(0.5, 0.2, 0.3, 0.5), QColor(40, 60, 200)));
        model->commitAnnotations(marks);
        EXPECT_TRUE(cache.drawsAddedPictures());
        EXPECT_EQ(differingPixels(model->rendered(), flattened(marks)), "");
        EXPECT_FALSE(cache.drawsAddedPictures());
    }
}

// Pictures with shadows, one turned and one faded, overlapping a box and an arrow over a textured
// shot, put through runs of edits: after every edit the shot equals a whole flatten of the same
// marks pixel for pixel, and most edits are drawn in part.
TEST(EditorModelRender, PicturesAmongOtherMarksEqualAWholeFlatten)
{
    using K = AnnotationKind;
    // Picture i is 160 + 30i pixels wide and 120 high. Its colours change from pixel to pixel, so
    // a picture placed slightly off shows, and alpha between 190 and 255 lets what is under it
    // through.
    const auto picture = [](int i, Rect frame) {
        QImage image(160 + 30 * i, 120, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qPremultiply(qRgba((x * 7 + i * 60) % 256, (y * 5) % 256, (x ^ y) % 256, 190 + (x + y) % 66));
        }
        Annotation layer = Annotation::make(K::image, frame, AnnotationColor::green);
        layer.imageID = ImageLayerStore::shared().store(image);
        layer.imageStyle = ImageLayerStyle {};
        return layer;
    };
    // These marks are made once and used by all the cases. The edits below look them up by id in
    // the model's own list, so they work on whatever state earlier edits have left there.
    Annotation plain = picture(0, Rect(0.12, 0.18, 0.3, 0.36));
    Annotation turned = picture(1, Rect(0.33, 0.3, 0.32, 0.34));
    turned.rotation = 17;
    Annotation faded = picture(2, Rect(0.5, 0.12, 0.3, 0.4));
    faded.imageStyle->opacity = 0.55;
    faded.imageStyle->border = true;
    Annotation frameBox = box(Rect(0.25, 0.22, 0.42, 0.45), AnnotationColor::purple);
    Annotation arrow = Annotation::make(K::arrow, pointsBoundingRect({ { 0.08, 0.85 }, { 0.47, 0.42 } }), AnnotationColor::red);
    arrow.points = std::vector<Point> { { 0.08, 0.85 }, { 0.47, 0.42 } };
    arrow.weight = StrokeWeight::large;
    const Annotation extra = picture(3, Rect(0.6, 0.5, 0.25, 0.3));
    // A picture over most of the shot, and a small box and a step in its middle, far from its edges.
    const Annotation large = picture(4, Rect(0.04, 0.06, 0.9, 0.86));
    const Annotation small = box(Rect(0.5, 0.5, 0.06, 0.08), AnnotationColor::yellow);
    const Annotation badge = step(Point { 0.42, 0.55 });
    // A redaction pixellates the pictures under it.
    const Annotation redaction = Annotation::make(K::redact, Rect(0.3, 0.35, 0.2, 0.1), AnnotationColor::black);

    using Edit = std::function<void(EditorModel&)>;
    // An edit of the mark with that id, committed as one step.
    const auto change = [](const Annotation& which, std::function<void(Annotation&)> how) -> Edit {
        // The id and the change are held by value, because the edit runs long after this call has
        // returned. If no mark has that id, the list is committed as it was.
        return [id = which.id, how](EditorModel& model) {
            std::vector<Annotation> marks = model.annotations();
            for (Annotation& m : marks)
                if (m.id == id)
                    how(m);
            model.commitAnnotations(marks);
        };
    };
    const auto move = [&](const Annotation& which, double dx, double dy) {
        return change(which, [dx, dy](Annotation& m) { m = m.offsetBy(dx, dy); });
    };
    const auto resize = [&](const Annotation& which, double dw, double dh) {
        // Keeps the origin and moves the right and bottom edges. Points are not scaled, so it
        // suits the box and the pictures but not the arrow.
        return change(which, [dw, dh](Annotation& m) { m.frame.size = { m.frame.width() + dw, m.frame.height() + dh }; });
    };
    const auto rotate = [&](const Annotation& which, double degrees) {
        // Sets the angle and does not add to it: -8.5 on the picture turned by 17 leaves it at
        // -8.5.
        return change(which, [degrees](Annotation& m) { m.rotation = degrees; });
    };
    const auto fade = [&](const Annotation& which, double opacity) {
        // Needs a mark whose imageStyle is set, which here means a picture; the same goes for the
        // shadow edit below.
        return change(which, [opacity](Annotation& m) { m.imageStyle->opacity = opacity; });
    };
    const auto shadow = [&](const Annotation& which, bool on) {
        return change(which, [on](Annotation& m) { m.imageStyle->shadow = on; });
    };
    const auto add = [](const Annotation& mark) -> Edit {
        // The copy keeps the mark's id, so later edits made from the same mark find it once it has
        // been added.
        return [mark](EditorModel& model) {
            std::vector<Annotation> marks = model.annotations();
            marks.push_back(mark);
            model.commitAnnotations(marks);
        };
    };
    const auto remove = [](const Annotation& mark) -> Edit {
        // Goes through the model's own removal instead of committing a shorter list, so that way
        // in is tested as well.
        return [id = mark.id](EditorModel& model) { model.removeMark(id); };
    };
    const Edit undo = [](EditorModel& model) { model.undo(); };
    const Edit redo = [](EditorModel& model) { model.redo(); };

    const struct {
        const char* name;
        bool window;
        // Run in order, with each undo and redo an edit of its own that is checked. In the first
        // case undo, undo, redo take back the arrow's move and the box's second one, then restore
        // the latter, so the resize meets a box moved twice and an arrow in its first place.
        std::vector<Edit> edits;
    } cases[] = {
        { "the box and the arrow moved over the pictures", false,
            { move(frameBox, 0.013, 0.007), move(frameBox, -0.031, 0.019), move(arrow, 0.021, -0.017), undo, undo, redo,
                resize(frameBox, 0.05, -0.04) } },
        { "the pictures moved, resized and turned", false,
            { move(plain, 0.017, 0.011), move(turned, -0.023, 0.009), resize(faded, -0.05, 0.03), rotate(turned, -8.5),
                rotate(plain, 31), undo, redo, move(faded, 0.009, -0.013) } },
        { "the pictures faded, their shadows switched and one added", false,
            { fade(faded, 0.8), fade(plain, 0.4), shadow(turned, false), shadow(turned, true), add(extra),
                move(extra, -0.04, -0.03), fade(extra, 0.3), undo, undo, redo } },
        { "pictures and marks deleted and brought back", false,
            { remove(turned), remove(frameBox), undo, add(extra), remove(plain), undo, redo, remove(arrow), undo } },
        { "a small box and a step moved in the middle of a large picture", false,
            { add(large), add(small), move(small, 0.011, 0.013), add(badge), move(badge, -0.02, 0.01), rotate(large, 3),
                undo, fade(large, 0.7), move(small, -0.03, -0.02), undo, redo } },
        { "a redaction over the pictures, and the pictures under it moved", false,
            { add(redaction), move(redaction, 0.02, 0.03), move(plain, 0.03, 0.01), rotate(turned, 25), fade(faded, 0.3),
                undo, undo, redo, remove(redaction), undo } },
        { "on a window, the pictures and the box moved into its corners", true,
            { move(plain, -0.1, -0.15), move(frameBox, -0.2, 0.3), move(faded, 0.15, -0.1), add(extra),
                move(extra, 0.1, 0.18), undo, redo, rotate(extra, 12) } },
    };
    for (const auto& c : cases) {
        EditorFixture fixture;
        CaptureSpec spec;
        spec.pixels = { 640, 400 };
        if (c.window) {
            spec.kind = Capture::Kind::display;
            spec.windowFrame = Rect(0.05, 0.05, 0.9, 0.9);
        }
        Capture capture = makeCapture(spec);
        fillWithNoise(capture.image, 11);
        const auto model = fixture.makeModel(capture);
        // Makes sure the case starts as meant: if the window were not fitted, no corners would be
        // filled and the last case would say nothing about them.
        ASSERT_EQ(model->fitToWindow(), c.window) << c.name;
        model->commitAnnotations({ plain, turned, faded, frameBox, arrow });
        const int partials = model->shotRenderCache().partialRenders();
        for (size_t i = 0; i < c.edits.size(); ++i) {
            c.edits[i](*model);
            std::optional<QImage> whole = AnnotationRenderer::flatten(model->capture().image, model->annotations(),
                std::nullopt, std::nullopt, model->capture().pixelDensity());
            ASSERT_TRUE(whole);
            whole = model->fillShotCorners(*whole);
            // A mismatch does not stop the run, so all the edits that differ are listed together
            // with their case.
            EXPECT_EQ(differingPixels(model->rendered(), *whole), "") << c.name << ", edit " << i;
        }
        // Whole division, so the seven edits of the first case need at least three partial
        // redraws. Some edits may be flattened whole without failing the test.
        EXPECT_GE(model->shotRenderCache().partialRenders() - partials, int(c.edits.size()) / 2) << c.name;
    }
}

TEST(EditorModelRender, PartialRedrawsEqualAWholeFlatten)
{
    using K = AnnotationKind;
    const std::array local { K::box, K::arrow, K::circle, K::highlight, K::text, K::step, K::redact, K::magnifier,
        K::pencil };
    // Kinds are drawn evenly from the list, so one named more than once comes up more often: a box
    // has 2 chances in 12 here, and a picture 3 in 12 in the list below.
    const std::array all { K::box, K::arrow, K::circle, K::highlight, K::text, K::step, K::redact, K::magnifier,
        K::pencil, K::spotlight, K::popOut, K::box };
    // Pictures, some turned or faded, among the other marks, under lenses and redactions.
    const std::array withPictures { K::image, K::box, K::arrow, K::image, K::text, K::step, K::magnifier, K::circle,
        K::image, K::highlight, K::redact, K::spotlight };
    // The number is the least count of partial redraws wanted from 200 steps. It is lowest for the
    // list with pop-outs, because adding one dims the whole shot and has it flattened whole.
    checkPartialRedraws(local, 120);
    checkPartialRedraws(all, 25);
    checkPartialRedraws(withPictures, 60);
}

}

}
