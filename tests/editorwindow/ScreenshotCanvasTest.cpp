/*
 * Tests a canvas widget by rendering it into images and comparing pixels, and by reading its
 * placement, cursor, text frame and layer rebuild counters. The fixture pairs one editor model
 * with one canvas: a test changes the model, renders the canvas, then checks colours or compares
 * with a second canvas newly built on the same model. Timing matters in many tests, because the
 * shot may be shown stretched or resampled until its geometry has rested, so they wait past the
 * settle time before expecting exact layers. The last tests leave the widget aside and check
 * backdrop keys and draft outlines directly.
 */
#include "editorwindow/ScreenshotCanvas.h"

#include "editor/EditorModel.h"
#include "editorwindow/CanvasBackdrop.h"
#include "editorwindow/CanvasOverlay.h"
#include "editorwindow/DraftPreview.h"
#include "model/QtConversions.h"
#include "model/TextBlock.h"
#include "render/ImageLayerStore.h"
#include "support/GoldenImage.h"
#include "support/WaitPast.h"
#include "support/WindowFixture.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cmath>

namespace pixoranda {
namespace {

// A 400 × 300 pixel picture at density 2, red on the left half and blue on the right.
Capture twoColourCapture(QSize pixels = { 400, 300 })
{
    Capture capture;
    capture.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(220, 30, 30));
    // The painter is a temporary, so it has finished with the image by the end of the statement,
    // before the capture is moved or copied. Subtracting the integer half from the width keeps odd
    // sizes covered: 401 pixels give 200 red and 201 blue.
    QPainter(&capture.image).fillRect(pixels.width() / 2, 0, pixels.width() - pixels.width() / 2, pixels.height(), QColor(30, 60, 220));
    // The rect is in points at half the pixel size, which is what sets the density: 400 × 300
    // pixels become 200 × 150 points.
    capture.rect = Rect(0, 0, pixels.width() / 2.0, pixels.height() / 2.0);
    capture.screenSize = capture.rect.size;
    return capture;
}

// A flat white custom colour gives the padding a known value to sample, and one that differs from
// both halves of the shot.
FrameStyle plainStyle(bool backgroundOn = true)
{
    FrameStyle style;
    style.backgroundOn = backgroundOn;
    style.kind = FrameStyle::Kind::color;
    style.colorIndex = FrameStyle::customIndex;
    style.customColor = RGB::white();
    style.autoBalance = false;
    return style;
}

class ScreenshotCanvasTest : public testing::Test {
protected:
    // Starts over with a new model and canvas, so rebuild counters begin again and references
    // taken from the previous canvas, such as its placement, no longer hold. Tests that loop over
    // ratios call it in each pass for that reason.
    void open(Capture capture = twoColourCapture(), FrameStyle style = plainStyle(), QSize size = { 700, 500 })
    {
        // The canvas keeps working on the model it was built with, so it has to go before the
        // assignment below destroys that model.
        canvas.reset();
        model = std::make_unique<EditorModel>(std::move(capture), style, fixture.platform());
        canvas = std::make_unique<ScreenshotCanvas>(*model);
        canvas->resize(size);
        canvas->show();
    }
    // Renders the widget as a screen of the given ratio would show it: a 700 × 500 canvas at ratio
    // 2 fills 1400 × 1000 pixels. The black fill makes places left unpainted, or painted
    // translucently, stand out.
    QImage picture(double ratio = 1)
    {
        QImage image(canvas->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        canvas->render(&image);
        // The ratio is needed while rendering, so that the widget paints in points; the tests then
        // address the result by pixel.
        image.setDevicePixelRatio(1);
        return image;
    }
    // What a canvas made afresh on the model shows.
    QImage freshPicture(double ratio) const
    {
        // This canvas has no layers from earlier frames, so its picture is the reference for what
        // patched, moved or pool-made layers should look like. It works on the same model as the
        // fixture's canvas and can affect what the model holds: the pool test expects the model's
        // layer copy to be gone afterwards. Take the picture under test first where that matters.
        ScreenshotCanvas fresh(*model);
        fresh.resize(canvas->size());
        QImage made(canvas->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        made.setDevicePixelRatio(ratio);
        made.fill(Qt::black);
        fresh.render(&made);
        made.setDevicePixelRatio(1);
        return made;
    }
    // Takes a point in widget coordinates and truncates it to a pixel after scaling, so 2, 2 at
    // ratio 2 reads pixel 4, 4.
    static QColor at(const QImage& image, Point p, double ratio = 1) { return image.pixelColor(int(p.x * ratio), int(p.y * ratio)); }

    // The order of these members matters: they are destroyed from last to first, so the canvas
    // goes before its model, and the model before the fixture whose platform it was given.
    test::WindowFixture fixture;
    std::unique_ptr<EditorModel> model;
    std::unique_ptr<ScreenshotCanvas> canvas;
};

// Compares each colour channel on its own and ignores alpha. The tolerance is inclusive: with 6, a
// red of 214 still matches 220.
bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The shot is sampled a quarter of its width in from either side, far from the seam where the two
// colours may blend. Point 2, 2 lies outside the canvas area, where the fill has to match exactly.
TEST_F(ScreenshotCanvasTest, ShowsTheShotOnItsCanvasOverTheDottedBackdrop)
{
    for (const bool background : { true, false })
        for (const double ratio : { 1.0, 2.0 }) {
            open(twoColourCapture(), plainStyle(background));
            const CanvasPlacement& p = canvas->placement();
            const QImage image = picture(ratio);
            const Rect& shot = p.contentRect;
            EXPECT_TRUE(near(at(image, { shot.minX() + shot.width() / 4, shot.midY() }, ratio), QColor(220, 30, 30))) << background << ratio;
            EXPECT_TRUE(near(at(image, { shot.maxX() - shot.width() / 4, shot.midY() }, ratio), QColor(30, 60, 220))) << background << ratio;
            EXPECT_EQ(at(image, { 2, 2 }, ratio), CanvasBackdrop::fillColor()) << background << ratio;
            if (background) { // the padding shows the backdrop's white
                EXPECT_TRUE(near(at(image, { p.canvasRect.minX() + 3, p.canvasRect.midY() }, ratio), Qt::white, 3)) << ratio;
            }
        }
}

// Under an opaque backdrop the dots and the canvas's shadow are left out; a translucent one shows
// them through.
TEST_F(ScreenshotCanvasTest, ATranslucentBackdropShowsTheDotsAndTheShadowThroughIt)
{
    // The folder deletes its contents when it goes out of scope, so it is declared ahead of the
    // loop and outlives every canvas that shows the picture.
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("half-white.png"));
    QImage halfWhite(64, 64, QImage::Format_ARGB32);
    // Alpha 128 of 255 lets about half of what lies beneath come through, which is what the bounds
    // below measure.
    halfWhite.fill(QColor(255, 255, 255, 128));
    ASSERT_TRUE(halfWhite.save(path));
    FrameStyle style = plainStyle();
    style.kind = FrameStyle::Kind::image;
    style.imageIndex = FrameStyle::customIndex;
    style.customImagePath = path;
    for (const double ratio : { 1.0, 2.0 }) {
        open(twoColourCapture(), style);
        const CanvasPlacement& p = canvas->placement();
        // Half white over the shadowed grey of the dots' fill; over nothing (the picture starts
        // black) it would be mid grey.
        const QColor padding = at(picture(ratio), { p.canvasRect.minX() + 3, p.canvasRect.midY() }, ratio);
        // Half white adds about 128 to half of what is under it. Over black that gives 128 and
        // fails the lower bound, which needs something brighter than about 145 beneath. The upper
        // bound rules out opaque white, or white lying beneath.
        EXPECT_GT(padding.red(), 200) << ratio;
        EXPECT_LT(padding.red(), 250) << ratio;
    }
}

// A repaint of some boxes leaves out what the card and the canvas hide there: each box shows what
// the whole picture shows, inside the shot, across its rim and corners, on the padding and the dots.
TEST_F(ScreenshotCanvasTest, PartialRepaintsShowWhatTheWholePictureShows)
{
    for (const bool background : { true, false })
        for (const double ratio : { 1.0, 2.0 }) {
            SCOPED_TRACE(testing::Message() << "background " << background << ", ratio " << ratio);
            open(twoColourCapture(), plainStyle(background));
            const CanvasPlacement& p = canvas->placement();
            const QImage whole = picture(ratio);
            // Placement rects can have fractional edges; the aligned rect is the smallest whole
            // one around them, so the offsets below are measured from the outer edge.
            const QRect shot = toQt(p.imageRect).toAlignedRect();
            const QRect canvasArea = toQt(p.canvasRect).toAlignedRect();
            const std::vector<QRect> boxes {
                QRect(shot.center(), QSize(40, 30)),                     // inside the shot
                QRect(shot.left() - 6, shot.center().y(), 14, 20),       // across its left rim
                QRect(shot.topLeft() - QPoint(5, 5), QSize(24, 24)),     // over its corner
                QRect(shot.right() - 20, shot.bottom() - 20, 30, 30),    // over the opposite corner
                QRect(canvasArea.topLeft() - QPoint(4, 4), QSize(20, 20)), // the canvas's corner
                QRect(2, 2, 30, 12),                                     // the dots
                QRect(shot.topLeft() + QPoint(1, 1), QSize(6, 6)),       // inside its rounded corner
                QRect(shot.center().x(), shot.top(), 20, 6),             // along its top rim
                QRect(canvasArea.topLeft() + QPoint(1, 1), QSize(6, 6)), // inside the canvas's corner
            };
            // The boxes are repainted all together first and then one at a time. The joint region
            // has a bounding rect much larger than its parts, so a shortcut that looked at the
            // bounds alone would go wrong there, while single boxes test what is left out for each
            // place.
            QRegion all;
            for (const QRect& box : boxes)
                all += box;
            std::vector<QRegion> repaints { all };
            for (const QRect& box : boxes)
                repaints.emplace_back(box);
            for (const QRegion& repaint : repaints) {
                QImage part(canvas->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                part.setDevicePixelRatio(ratio);
                part.fill(Qt::black);
                canvas->render(&part, repaint.boundingRect().topLeft(), repaint); // the region's corner goes there
                part.setDevicePixelRatio(1);
                // Counts pixels within the repainted boxes alone, as the rest of the part stays
                // black. QRect's bottom and right are inclusive, hence the added 1: the box at 2,
                // 2 of 30 × 12 covers rows 4 to 27 and columns 4 to 63 at ratio 2. Boxes reaching
                // past the picture are skipped there.
                int differing = 0;
                for (const QRect& box : repaint)
                    for (int y = int(box.top() * ratio); y < int((box.bottom() + 1) * ratio); ++y)
                        for (int x = int(box.left() * ratio); x < int((box.right() + 1) * ratio); ++x)
                            if (whole.rect().contains(x, y) && part.pixel(x, y) != whole.pixel(x, y))
                                ++differing;
                EXPECT_EQ(differing, 0) << repaint.boundingRect().x() << ", " << repaint.boundingRect().y();
            }
        }
}

TEST_F(ScreenshotCanvasTest, ShowsTheDraggedPictureWhileItIsSet)
{
    open();
    QImage green(400, 300, QImage::Format_ARGB32_Premultiplied);
    green.fill(QColor(20, 200, 40));
    model->live().setRendered(green);
    // The middle lies on the seam between red and blue, and the green is far from both, so the
    // check tells the dragged picture from the shot whichever side the pixel falls on.
    const Point middle = canvas->placement().contentRect.center();
    EXPECT_TRUE(near(at(picture(), middle), QColor(20, 200, 40)));
    // Clearing the rendered picture has to bring the model's own shot back with no other change to
    // the model.
    model->live().setRendered(std::nullopt);
    EXPECT_FALSE(near(at(picture(), middle), QColor(20, 200, 40)));
}

TEST_F(ScreenshotCanvasTest, ReportsTheFitScale)
{
    // The shot is 200 × 150 points and has room to spare in 700 × 500, yet the scale stays at 1: a
    // small shot is not enlarged to fit.
    open(twoColourCapture(), plainStyle(false), { 700, 500 });
    EXPECT_EQ(model->fitScale(), 1);
    canvas->resize(150, 150);
    // At this size the expected scale is 62 / 150, about 0.413. The model is read before any
    // picture is rendered, so the new scale has to reach it from the resize itself, and the canvas
    // must place the shot by the same value.
    EXPECT_NEAR(model->fitScale(), (150.0 - 88) / 150, 1e-12);
    EXPECT_EQ(canvas->placement().fitScale, model->fitScale());
}

// Hover frames are fractions of the full image, and viewRect turns them into widget coordinates.
// The first box has nothing to glide from; the second starts from where the first stands.
TEST_F(ScreenshotCanvasTest, HoverBoxGlidesWithTheEaseOutCurve)
{
    open();
    UIElementSnapshot first;
    first.frame = Rect(0.1, 0.1, 0.2, 0.1);
    UIElementSnapshot second = first;
    second.id = 1;
    second.frame = Rect(0.5, 0.6, 0.3, 0.2);
    model->setHovered(first);
    const Rect& full = canvas->placement().fullImageRect;
    EXPECT_EQ(canvas->hoverBox(), viewRect(full, first.frame)); // appears at once

    model->setHovered(second);
    QVariantAnimation& glide = canvas->hoverGlide();
    ASSERT_EQ(glide.state(), QAbstractAnimation::Running);
    EXPECT_EQ(glide.duration(), 90);
    // Setting the time by hand makes the check independent of the clock: 45 of 90 ms is progress
    // 0.5, which the easing curve maps to t. Position and size both follow that t. Were t 0.75, a
    // left edge going from 0.1 to 0.5 of the image would stand at 0.4.
    glide.setCurrentTime(45);
    const double t = glide.easingCurve().valueForProgress(0.5);
    EXPECT_GT(t, 0.5); // ease-out: more than half the way at half the time
    const Rect a = viewRect(full, first.frame), b = viewRect(full, second.frame);
    ASSERT_TRUE(canvas->hoverBox());
    EXPECT_NEAR(canvas->hoverBox()->minX(), a.minX() + (b.minX() - a.minX()) * t, 1e-9);
    EXPECT_NEAR(canvas->hoverBox()->height(), a.height() + (b.height() - a.height()) * t, 1e-9);
    glide.setCurrentTime(90);
    EXPECT_EQ(canvas->hoverBox(), b);

    // Losing the hovered element removes the box at once; it does not glide out.
    model->setHovered(std::nullopt);
    EXPECT_FALSE(canvas->hoverBox());
}

TEST_F(ScreenshotCanvasTest, CachesAreRebuiltOnlyWhenWhatTheyShowChanges)
{
    // The shot is square because a later step changes the padding and relies on the canvas keeping
    // its aspect.
    open(twoColourCapture({ 400, 400 }));
    picture();
    const CanvasLayerCache::Rebuilds first = canvas->cacheRebuilds();
    EXPECT_EQ(first.backdrop, 1);
    EXPECT_EQ(first.shot, 1);

    UIElementSnapshot element;
    // Each pass moves the hovered element and renders again, so a hover that touched any cached
    // layer would show up as many as 100 times in the counters.
    for (int i = 0; i < 100; ++i) {
        element.id = i;
        element.frame = Rect(0.001 * i, 0.2, 0.1, 0.1);
        model->setHovered(element);
        picture();
    }
    const CanvasLayerCache::Rebuilds hovered = canvas->cacheRebuilds();
    EXPECT_EQ(hovered.shot, first.shot);
    EXPECT_EQ(hovered.backdrop, first.backdrop);
    EXPECT_EQ(hovered.backdropDisplay, first.backdropDisplay);
    EXPECT_EQ(hovered.shotShadow, first.shotShadow);
    EXPECT_EQ(hovered.canvasShadow, first.canvasShadow);

    // A zoom step shows the last bitmap stretched until it rests, then makes the exact one once.
    model->setZoom(model->fitScale() * 1.25);
    picture();
    EXPECT_EQ(canvas->cacheRebuilds().shot, first.shot);
    test::waitPast(ScreenshotCanvas::settleMs + 50);
    // Rendered twice after the rest: the exact shot may be made once, and a frame that follows
    // must reuse it, so the counter ends one higher rather than two.
    picture();
    picture();
    EXPECT_EQ(canvas->cacheRebuilds().shot, first.shot + 1);

    // A square shot keeps its aspect whatever the padding; nor does the shadow change the picture.
    FrameStyle style = model->style();
    style.padding = FrameStyle::Padding::large;
    model->setStyle(style);
    picture();
    style.shadowAmount = 20;
    model->setStyle(style);
    picture();
    EXPECT_EQ(canvas->cacheRebuilds().backdrop, first.backdrop);
    // The colour is part of what the backdrop draws, unlike the padding and the shadow changed
    // before it, so this is the step that costs one rebuild.
    style.customColor = RGB::fromHexValue(0x336699);
    model->setStyle(style);
    picture();
    EXPECT_EQ(canvas->cacheRebuilds().backdrop, first.backdrop + 1);
}

// Channels of two pictures of one size that differ by more than a level.
int differingPixels(const QImage& a, const QImage& b)
{
    // A pixel counts once, however many of its channels differ, and the largest channel difference
    // decides. Against 10, 20, 30 the colour 11, 20, 28 counts with a difference of 2, while 11,
    // 21, 29 does not. The second picture must be at least as large as the first, whose size
    // bounds the loops.
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            count += std::max({ std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) }) > 1;
        }
    return count;
}

TEST_F(ScreenshotCanvasTest, AnEditRedrawsOnlyWhatItChangesOfTheShownShot)
{
    // A picture shown shrunk (1600 pixels in some 600 points), with marks that draw in it.
    for (const double ratio : { 1.0, 2.0 }) {
        open(twoColourCapture({ 1600, 1000 }));
        Annotation moved = Annotation::make(AnnotationKind::box, Rect(0.1, 0.2, 0.2, 0.2), AnnotationColor::green);
        model->commitAnnotations({ moved, Annotation::make(AnnotationKind::arrow, Rect(0.6, 0.5, 0.2, 0.3), AnnotationColor::red) });
        const QImage before = picture(ratio);
        const CanvasLayerCache::Rebuilds first = canvas->cacheRebuilds();

        std::vector<Annotation> marks = model->annotations();
        // Selecting the mark before rendering puts its selection aids into the frame, so the edit
        // that follows is the move alone.
        model->setSelectedID(marks[0].id);
        QImage edited = picture(ratio);
        // Throws away what has been asked for so far. Without this, the region taken after the
        // edit would include repaints from opening and selecting, and could hide an edit that asks
        // for too little.
        canvas->takeRequestedRepaint();
        marks[0] = marks[0].offsetBy(0.3, 0.1);
        model->commitAnnotations(marks);
        // Only what the edit asked to repaint is painted over the last frame.
        const QRegion repaint = canvas->takeRequestedRepaint();
        // The bounding box of the repaint must cover less than half the canvas; a full repaint
        // would give the right picture too, but not the saving under test.
        EXPECT_LT(repaint.boundingRect().width() * repaint.boundingRect().height(), canvas->width() * canvas->height() / 2) << ratio;
        edited.setDevicePixelRatio(ratio);
        // The offset keeps the region where it lies, since render would otherwise move its corner
        // to the image's origin. Empty flags leave out the window background and child widgets, so
        // just the canvas's own painting goes over the old frame.
        canvas->render(&edited, repaint.boundingRect().topLeft(), repaint, QWidget::RenderFlags());
        edited.setDevicePixelRatio(1);
        // The edit has to be handled by one patch to the existing shot, not by making the shot
        // again.
        EXPECT_EQ(canvas->cacheRebuilds().shot, first.shot) << ratio;
        EXPECT_EQ(canvas->cacheRebuilds().shotPatches, first.shotPatches + 1) << ratio;

        const QImage made = freshPicture(ratio);
        EXPECT_EQ(differingPixels(edited, made), 0) << ratio;
        // The earlier picture predates both the selection and the move. This guards the equality
        // above, which would say little if neither had changed the picture.
        EXPECT_GT(differingPixels(edited, before), 100) << ratio;
    }
}

// A picture put on the canvas is drawn on the pool, and so is its layer as the canvas shows it: the
// paint that follows takes that copy, which shows what the canvas would have made itself.
TEST_F(ScreenshotCanvasTest, APictureDrawnOnThePoolShowsAsTheCanvasShowsItsOwnLayers)
{
    for (const double ratio : { 1.0, 2.0 }) {
        open(twoColourCapture({ 1600, 1000 }));
        canvas->hide(); // painted at this ratio only
        Annotation frame = Annotation::make(AnnotationKind::box, Rect(0.05, 0.05, 0.2, 0.2), AnnotationColor::red);
        frame.onCanvas = true;
        // One mark is already on the canvas and painted before the picture is added, so the new
        // layer replaces an earlier one instead of being the first.
        model->commitAnnotations({ frame });
        model->refreshCanvasLayers();
        picture(ratio);

        Annotation layer = Annotation::make(AnnotationKind::image, Rect(0.3, 0.25, 0.45, 0.5), AnnotationColor::blue);
        QImage photo(1200, 900, QImage::Format_ARGB32_Premultiplied);
        photo.fill(QColor(40, 180, 90));
        // The upper left quarter has its own colour, so a photo drawn shifted or flipped would
        // differ from the reference.
        QPainter(&photo).fillRect(0, 0, 600, 450, QColor(200, 120, 30));
        layer.imageID = ImageLayerStore::shared().store(photo); // the painter draws from the shared store
        layer.imageStyle = ImageLayerStyle {};
        layer.onCanvas = true;
        model->commitAnnotations({ model->annotations().front(), layer });
        // Waiting for the pool ends the drawing, and the short wait after it leaves time for the
        // result to reach the model. The layers are ready when their key names the marks now on
        // the canvas; a key for older marks does not count. The loop is bounded, so a result that
        // never arrives fails the assertion below instead of hanging the test.
        for (int i = 0; i < 100 && !(model->canvasLayersKey() && model->canvasLayersKey()->marks == model->canvasMarks()); ++i) {
            QThreadPool::globalInstance()->waitForDone();
            test::waitPast(2);
        }
        ASSERT_TRUE(model->underLayerCopy()) << ratio << ": the shown layer made with the layer";
        // Rendered before the fresh canvas exists, because that one makes the model give up the
        // copy this picture is meant to use.
        const QImage shown = picture(ratio);

        const QImage made = freshPicture(ratio);
        EXPECT_FALSE(model->underLayerCopy()) << ratio << ": a view that shows layers otherwise makes its own";
        EXPECT_EQ(differingPixels(shown, made), 0) << ratio;
        // Stricter than the count above, which lets a difference of one level pass.
        EXPECT_TRUE(shown == made) << ratio << ": pixel for pixel";
    }
}

// A picture put on the canvas repaints its aids at once and, when its layer is drawn on the pool,
// where it lies: painted so over the frame before, the canvas shows what one made afresh shows,
// the picture's pixels among them.
TEST_F(ScreenshotCanvasTest, APicturePutOnTheCanvasRepaintsWhereItLies)
{
    const auto photoLayer = [](Rect frame, QColor fill) {
        Annotation layer = Annotation::make(AnnotationKind::image, frame, AnnotationColor::blue);
        QImage photo(1200, 900, QImage::Format_ARGB32_Premultiplied);
        photo.fill(fill);
        QPainter(&photo).fillRect(0, 0, 600, 450, QColor(200, 120, 30));
        layer.imageID = ImageLayerStore::shared().store(photo); // the painter draws from the shared store
        layer.imageStyle = ImageLayerStyle {};
        layer.onCanvas = true;
        return layer;
    };
    for (const bool earlierPicture : { false, true })
        for (const double ratio : { 1.0, 2.0 }) {
            SCOPED_TRACE(testing::Message() << "earlier picture " << earlierPicture << ", ratio " << ratio);
            open(twoColourCapture({ 1600, 1000 }));
            canvas->hide(); // painted at this ratio only
            Annotation frame = Annotation::make(AnnotationKind::box, Rect(0.05, 0.05, 0.2, 0.2), AnnotationColor::red);
            frame.onCanvas = true;
            std::vector<Annotation> marks { frame };
            // With an earlier picture the new layer is added to one that already holds a photo, so
            // both the first photo and a further one are covered.
            if (earlierPicture)
                marks.push_back(photoLayer(Rect(0.1, 0.5, 0.3, 0.3), QColor(90, 40, 160)));
            model->commitAnnotations(marks);
            model->refreshCanvasLayers();
            test::waitPast(ScreenshotCanvas::settleMs + 50); // the size the canvas was shown at has come to rest
            QImage shown = picture(ratio);
            // Empties the pending region, so that the first paint over the frame covers what
            // adding and selecting the picture ask for and nothing older.
            canvas->takeRequestedRepaint();

            const Annotation added = photoLayer(Rect(0.45, 0.25, 0.4, 0.45), QColor(40, 180, 90));
            marks.push_back(added);
            model->commitAnnotations(marks);
            model->setSelectedID(added.id);
            // Called twice: once for what is asked for straight after the commit, and once for
            // what is asked for when the pool's layer arrives. Both go over the same image, so an
            // area left out of either region keeps its old pixels and fails the final comparison.
            // The frame here is that image, not the red box of the same name outside.
            const auto paintOver = [&](QImage& frame) {
                const QRegion repaint = canvas->takeRequestedRepaint();
                EXPECT_LT(repaint.boundingRect().width() * repaint.boundingRect().height(), canvas->width() * canvas->height() / 2);
                frame.setDevicePixelRatio(ratio);
                canvas->render(&frame, repaint.boundingRect().topLeft(), repaint, QWidget::RenderFlags());
                frame.setDevicePixelRatio(1);
            };
            paintOver(shown);
            for (int i = 0; i < 100 && !(model->canvasLayersKey() && model->canvasLayersKey()->marks == model->canvasMarks()); ++i) {
                QThreadPool::globalInstance()->waitForDone();
                test::waitPast(2);
            }
            // Tells a loop that ended because the layers arrived from one that ran out of rounds.
            ASSERT_TRUE(model->canvasLayersKey() && model->canvasLayersKey()->marks == model->canvasMarks());
            paintOver(shown);

            const QImage made = freshPicture(ratio);
            EXPECT_TRUE(shown == made) << "pixel for pixel";
            // A rect of no size serves to map one point into the view. The photo's frame runs from
            // 0.45 to 0.85 across and 0.25 to 0.7 down, so 0.8, 0.65 lies 0.875 across and about
            // 0.89 down it, in the green and clear of the quarter in the other colour, which ends
            // halfway.
            const Rect centre = viewRect(canvas->placement().canvasRect, Rect(0.8, 0.65, 0, 0));
            EXPECT_EQ(at(shown, centre.origin, ratio), QColor(40, 180, 90));
        }
}

// A pan by whole points moves the canvas without changing its size: its backdrop, kept for that
// size, moves with it.
TEST_F(ScreenshotCanvasTest, APannedViewShowsWhatAFreshCanvasShowsThere)
{
    FrameStyle style = plainStyle();
    style.customColor = RGB::fromHexValue(0x336699);
    open(twoColourCapture(), style);
    // Zooming in and letting the size rest first means the exact layers exist before the pan, so
    // the picture after it tests layers that were moved.
    model->setZoom(model->fitScale() * 2);
    test::waitPast(ScreenshotCanvas::settleMs + 50);
    picture();
    const Rect before = canvas->placement().canvasRect;
    model->panBy(40, 0);
    // Both conditions are needed for the comparison to mean anything: the same size, so that the
    // kept backdrop still applies, and another origin, so that the pan was not refused or clamped
    // to nothing.
    ASSERT_EQ(canvas->placement().canvasRect.size, before.size);
    ASSERT_NE(canvas->placement().canvasRect.origin, before.origin);
    EXPECT_TRUE(picture() == freshPicture(1)) << "pixel for pixel";
}

TEST_F(ScreenshotCanvasTest, ALargeShotsFirstFrameIsResampledThenMadeExactOnce)
{
    open(twoColourCapture({ 4000, 2500 }));
    picture();
    // The quick first frame counts as a shot made, not as a patch; the exact one after the rest is
    // then the second.
    EXPECT_TRUE(canvas->cacheRebuilds().shot == 1 && canvas->cacheRebuilds().shotPatches == 0);
    test::waitPast(ScreenshotCanvas::settleMs + 50);
    const QImage exact = picture();
    const int made = canvas->cacheRebuilds().shot;
    EXPECT_EQ(made, 2);
    // Once exact it stays so: no further resampled frame, nothing made again while idle.
    test::waitPast(2 * ScreenshotCanvas::settleMs + 50);
    EXPECT_EQ(picture(), exact);
    EXPECT_EQ(canvas->cacheRebuilds().shot, made);
}

// A device tried on a large shot is first shown resampled from the shot as it was, then exact a
// moment later; a zoom that comes to rest is made exact at once.
TEST_F(ScreenshotCanvasTest, ALargeShotsNewGeometryIsResampledFromTheLastThenMadeExact)
{
    // The device is switched on and left to rest first, so the counter is read with an exact shot
    // in place that the next device can be resampled from.
    open(twoColourCapture({ 4000, 3000 }));
    model->setDeviceKind(DeviceFrame::Kind::laptop);
    model->setDeviceOn(true);
    picture();
    test::waitPast(ScreenshotCanvas::settleMs + 50);
    picture();
    const int shots = canvas->cacheRebuilds().shot;

    model->setDeviceKind(DeviceFrame::Kind::tablet);
    // Changing the device costs two shots: this resampled one and the exact one after the rest.
    // The two may differ noticeably in fewer than one pixel in 200, which is 1750 of the 350,000
    // in a 700 × 500 picture.
    const QImage quick = picture();
    EXPECT_EQ(canvas->cacheRebuilds().shot, shots + 1);
    test::waitPast(ScreenshotCanvas::settleMs + 50);
    const QImage exact = picture();
    EXPECT_EQ(canvas->cacheRebuilds().shot, shots + 2);
    // Alike but where the colours meet and along the outline.
    EXPECT_LT(test::differingPixels(quick, exact, 24), quick.width() * quick.height() / 200);
    test::waitPast(2 * ScreenshotCanvas::settleMs + 50);
    EXPECT_EQ(picture(), exact);
    EXPECT_EQ(canvas->cacheRebuilds().shot, shots + 2);

    model->setZoom(model->fitScale() * 0.8); // still whole in the view
    picture();
    test::waitPast(ScreenshotCanvas::settleMs + 50);
    picture();
    // The count is read after the zoom has come to rest and been painted; a longer idle time must
    // not add to it.
    const int zoomed = canvas->cacheRebuilds().shot;
    test::waitPast(2 * ScreenshotCanvas::settleMs + 50);
    picture();
    EXPECT_EQ(canvas->cacheRebuilds().shot, zoomed);
}

TEST_F(ScreenshotCanvasTest, DeviceLooksAreKeptForDevicesShownAMomentAgo)
{
    Capture capture = twoColourCapture({ 1600, 1200 });
    open(std::move(capture));
    model->setDeviceKind(DeviceFrame::Kind::tablet);
    model->setDeviceOn(true);
    picture();
    const CanvasLayerCache::Rebuilds tablet = canvas->cacheRebuilds();
    model->setDeviceKind(DeviceFrame::Kind::laptop);
    picture();
    const CanvasLayerCache::Rebuilds laptop = canvas->cacheRebuilds();
    // The second device needs a look and a shadow of its own, one of each. The rounds that follow
    // then alternate between two known looks, so a cache that held just the latest would count up
    // with every switch.
    EXPECT_EQ(laptop.device, tablet.device + 1);
    EXPECT_EQ(laptop.shotShadow, tablet.shotShadow + 1);
    for (int i = 0; i < 3; ++i) {
        model->setDeviceKind(DeviceFrame::Kind::tablet);
        picture();
        model->setDeviceKind(DeviceFrame::Kind::laptop);
        picture();
    }
    EXPECT_EQ(canvas->cacheRebuilds().device, laptop.device);
    EXPECT_EQ(canvas->cacheRebuilds().shotShadow, laptop.shotShadow);
    // Once the geometry rests the exact shot is made for each device, and the one made before is
    // kept: going back and forth makes neither again.
    const auto rested = [&](DeviceFrame::Kind kind) {
        // Paints the new geometry, lets it rest and paints again, so that the exact shot has been
        // made, or found among those kept, on return.
        model->setDeviceKind(kind);
        picture();
        test::waitPast(ScreenshotCanvas::settleMs + 50);
        picture();
    };
    rested(DeviceFrame::Kind::tablet);
    const int shots = canvas->cacheRebuilds().shot;
    rested(DeviceFrame::Kind::laptop);
    EXPECT_EQ(canvas->cacheRebuilds().shot, shots + 1);
    rested(DeviceFrame::Kind::tablet);
    rested(DeviceFrame::Kind::laptop);
    EXPECT_EQ(canvas->cacheRebuilds().shot, shots + 1);
    // A size of its own is a look of its own.
    canvas->resize(600, 420);
    // The counter goes up by one, for the laptop that is showing; the tablet's look at the new
    // size is not made while it isn't shown.
    test::waitPast(ScreenshotCanvas::settleMs + 50);
    picture();
    EXPECT_EQ(canvas->cacheRebuilds().device, laptop.device + 1);
}

// An aspect of 0.6099 is 0.0099 away from 0.6 and shares its key, while 0.61 is a full hundredth
// away and does not. Shadow, padding and the background switch stay out of the key, so changing
// them reuses the backdrop. The custom gradient counts even though the style's kind is a plain
// colour.
TEST(CanvasBackdropKey, AspectsCloserThanOneHundredthDrawAlike)
{
    FrameStyle style = plainStyle();
    const CanvasLayerCache::BackdropKey key { style, 0.6 };
    EXPECT_EQ(key, (CanvasLayerCache::BackdropKey { style, 0.6099 }));
    EXPECT_NE(key, (CanvasLayerCache::BackdropKey { style, 0.61 }));
    FrameStyle other = style;
    other.shadowOn = false;
    other.padding = FrameStyle::Padding::small;
    other.backgroundOn = false;
    EXPECT_EQ(key, (CanvasLayerCache::BackdropKey { other, 0.6 }));
    other.customGradient.back() = RGB::fromHexValue(0x123456);
    EXPECT_NE(key, (CanvasLayerCache::BackdropKey { other, 0.6 }));
}

// The model remembers that the pointer is over a mark while a text draft is open. Closing the
// draft therefore brings the hand back without the pointer having moved, and leaving the mark
// takes it away.
TEST_F(ScreenshotCanvasTest, OpenHandOverMarksUnlessATextDraftIsOpen)
{
    open();
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
    model->setPointerOverAnnotation(true);
    EXPECT_TRUE(canvas->handCursorPushed());
    EXPECT_EQ(canvas->cursor().shape(), Qt::OpenHandCursor);

    model->setTextDraft(TextDraft { .point = { 0.2, 0.2 } });
    EXPECT_FALSE(canvas->handCursorPushed());
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
    model->setTextDraft(std::nullopt);
    EXPECT_TRUE(canvas->handCursorPushed());
    model->setPointerOverAnnotation(false);
    EXPECT_FALSE(canvas->handCursorPushed());
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ScreenshotCanvasTest, EmptyTextDraftFrameHugsThePlaceholder)
{
    open();
    for (const double zoom : { 1.0, 2.0 }) {
        model->setZoom(zoom);
        model->setTextDraft(TextDraft { .point = { 0.25, 0.5 } });
        ASSERT_TRUE(canvas->textFrame()) << zoom;
        const CanvasTextFrame frame = *canvas->textFrame();
        const TextStyle style;
        const Size hint = TextBlock::measure(CanvasOverlay::placeholder, style, model->maxTextWidth(MarkSpace::shot, 0.25));
        const Rect& full = canvas->placement().fullImageRect;
        // The expected sizes use the scale the shot is placed at, not the zoom value passed in.
        const double z = canvas->placement().shotScale;
        EXPECT_EQ(frame.box.origin, viewPoint(full, { 0.25, 0.5 })) << zoom;
        // The box is the measured placeholder plus 2 for its width, with a margin of 3 on the left
        // and right and 2 above and below, all scaled. A hint of 100 × 20 at scale 2 gives 102 · 2
        // + 12 = 216 by 40 + 8 = 48, with the content starting 6, 4 inside the box.
        EXPECT_NEAR(frame.box.width(), (hint.width + 2) * z + 6 * z, 1e-9) << zoom;
        EXPECT_NEAR(frame.box.height(), hint.height * z + 4 * z, 1e-9) << zoom;
        EXPECT_EQ(frame.content.origin, (frame.box.origin + Point { 3 * z, 2 * z })) << zoom;

        // A trailing line break makes the box one line taller at once.
        TextDraft draft = *model->textDraft();
        // The break has no text after it, so a measure that dropped empty last lines would leave
        // the box too short for the caret's new line.
        draft.text = QStringLiteral("Hi\n");
        model->setTextDraft(draft);
        EXPECT_GT(canvas->textFrame()->box.height(), frame.box.height() + 10 * z) << zoom;
        model->setTextDraft(std::nullopt);
        EXPECT_FALSE(canvas->textFrame());
    }
}

// The magnifier takes the longer side of the drag for both sides and stays centred on it: 40 × 100
// at 10, 10 has its centre at x 30, so a width of 100 starts at −20. The other tools keep the
// dragged rect.
TEST(DraftPreview, ShapesByTool)
{
    struct Case { std::optional<AnnotationKind> tool; QRectF bounds; bool ellipse; };
    const Rect dragged(10, 10, 40, 100);
    for (const auto& [tool, bounds, ellipse] : std::initializer_list<Case> {
             { AnnotationKind::magnifier, QRectF(-20, 10, 100, 100), true },
             { AnnotationKind::circle, QRectF(10, 10, 40, 100), true },
             { AnnotationKind::box, QRectF(10, 10, 40, 100), false },
             { AnnotationKind::redact, QRectF(10, 10, 40, 100), false },
         }) {
        const QPainterPath path = DraftPreview::shapePath(tool, dragged, 0);
        EXPECT_EQ(path.boundingRect(), bounds) << int(*tool);
        // Half a point inside the corner of the bounds, a rectangle contains the probe and an
        // ellipse does not, which tells shapes with equal bounds apart.
        EXPECT_EQ(path.contains(bounds.topLeft() + QPointF(0.5, 0.5)), !ellipse) << int(*tool);
        // Stroked inside its border.
        EXPECT_EQ(DraftPreview::shapePath(tool, dragged, 2).boundingRect(), bounds.adjusted(1, 1, -1, -1)) << int(*tool);
    }
}

TEST(DraftPreview, LinePaths)
{
    // Each case names the ends of a line as fractions of the reference rect: 0.1, 0.5 becomes 100,
    // 250. The long curves expect a head of 4.2 · 4 · 2 = 33.6. The short one spans 0.01 of 1000,
    // a chord of 10, so its head is held to half of that, 5. With coincident ends the chord and
    // the head are both 0.
    struct Case {
        const char* name;
        std::optional<AnnotationKind> tool;
        bool curved;
        std::vector<Point> points;
        double headLength; // expected, < 0 for no head
        int bow;           // the curve's side: −1 above the chord, 1 below, 0 straight
    };
    const Rect reference(0, 0, 1000, 500);
    for (const Case& c : std::initializer_list<Case> {
             { "curved left to right bows upward", AnnotationKind::arrow, true, { { 0.1, 0.5 }, { 0.9, 0.5 } }, 4.2 * 4 * 2, -1 },
             { "curved right to left bows downward", AnnotationKind::arrow, true, { { 0.9, 0.5 }, { 0.1, 0.5 } }, 4.2 * 4 * 2, 1 },
             { "short curve: half the chord", AnnotationKind::arrow, true, { { 0.5, 0.5 }, { 0.51, 0.5 } }, 5, -1 },
             { "coincident ends", AnnotationKind::arrow, true, { { 0.5, 0.5 }, { 0.5, 0.5 } }, 0, 0 },
             { "straight arrow", AnnotationKind::arrow, false, { { 0.1, 0.1 }, { 0.9, 0.9 } }, -1, 0 },
             { "pencil of two points", AnnotationKind::pencil, false, { { 0.1, 0.1 }, { 0.9, 0.9 } }, -1, 0 },
         }) {
        DraftPreview::LineDraft draft { c.tool, c.curved, c.points, reference, { 1000, 500 }, 2, 4 };
        const QPainterPath path = DraftPreview::linePath(draft);
        const QPointF p0(reference.width() * c.points.front().x, reference.height() * c.points.front().y);
        const QPointF p1(reference.width() * c.points.back().x, reference.height() * c.points.back().y);
        // Checked for all cases, but aimed at the coincident ends, where a direction taken from a
        // chord of length 0 would divide by zero.
        for (int i = 0; i < path.elementCount(); ++i) {
            EXPECT_FALSE(std::isnan(path.elementAt(i).x) || std::isnan(path.elementAt(i).y)) << c.name;
        }
        if (c.headLength == 0) { // nothing to draw, and nothing drawn anywhere else
            for (int i = 0; i < path.elementCount(); ++i)
                EXPECT_EQ(QPointF(path.elementAt(i)), p1) << c.name;
            continue;
        }
        if (c.headLength < 0) {
            EXPECT_EQ(path.elementCount(), 2) << c.name; // one straight segment
            EXPECT_EQ(path.elementAt(1), p1) << c.name;
            continue;
        }
        // The two head strokes: move to P1, line to a point L away, twice.
        const int n = path.elementCount();
        // The strokes are the last four elements, read from the end so that the number of elements
        // in the curve before them doesn't matter. In a path of 8 they are 4 to 5 and 6 to 7, with
        // ends at n − 3 and n − 1. Fewer than 4 elements would put the first index below zero.
        ASSERT_GE(n, 4) << c.name;
        for (const int end : { n - 3, n - 1 }) {
            EXPECT_EQ(QPointF(path.elementAt(end - 1)), p1) << c.name;
            EXPECT_NEAR(QLineF(p1, path.elementAt(end)).length(), c.headLength, 1e-9) << c.name;
        }
        if (c.bow != 0) {
            // QPainterPath stores a curve as cubic elements, so after the starting move element 2
            // is the second control point. It lies on the side the curve bends to. Since y grows
            // downward, a control at 200 over a chord at 250 gives −50, meaning above the chord,
            // and so −1.
            const QPointF control = path.elementAt(2);
            const double side = control.y() - (p0.y() + p1.y()) / 2;
            EXPECT_EQ(side > 0 ? 1 : -1, c.bow) << c.name;
        }
    }
}

}
}
