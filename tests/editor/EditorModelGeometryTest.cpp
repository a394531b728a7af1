/*
 * Checks the geometry that an EditorModel derives from a shot, a style and a few switches: crop,
 * title bar, device frame, canvas size and mark lists. A test describes the shot in a CaptureSpec,
 * lets EditorFixture build a model from it, changes state through setters and reads the getters
 * back. Several tests read outputRecipe() as well, so that what the editor shows and what it
 * renders cannot drift apart. The later tests turn to canvas layers, where marks are committed
 * first and a build is then asked for or awaited with settle().
 */
#include "support/EditorFixture.h"

#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using Kind = Capture::Kind;
using Mode = WindowChrome::Mode;

// Leaving chrome out keeps windowChrome unset, which is not the same as Mode::off: a shot of part
// of a window still gets its title bar when the mode is unset. The background is on unless a test
// needs a canvas without padding.
FrameStyle styleWith(bool autoBalance, std::optional<Mode> chrome = std::nullopt, bool background = true)
{
    FrameStyle style;
    style.autoBalance = autoBalance;
    style.windowChrome = chrome;
    style.backgroundOn = background;
    return style;
}

// The test picture's corners differ, so balancing leaves every region as it is.
TEST(EditorModelGeometry, CropFollowsTheWindowAndTheBalancing)
{
    struct Case {
        const char* name;
        Kind kind;
        // Frames and crops are fractions of the image, from 0 to 1 on both axes. An empty crop
        // means that the image is used uncropped, which the model keeps apart from a crop of (0,
        // 0, 1, 1).
        std::optional<Rect> windowFrame;
        bool autoBalance;
        std::optional<Rect> crop;
        bool windowCorners;
    };
    const Rect window(0.1, 0.05, 0.8, 0.9);
    // With balancing on, a region whose edges all lie within 0.002 of the image's edges is
    // dropped. The frame (0.0019, 0.001, 0.9981, 0.9985) ends at 1.0 and 0.9995, so no edge is off
    // by more than 0.0019 and the crop is empty; a left edge at 0.0021 keeps it. With balancing
    // off, even an exact whole-image window stays as a crop. The window corners follow the
    // presence of a window frame, not the crop, so they remain when the crop is dropped.
    const std::initializer_list<Case> cases {
        { "area, no window, no balancing", Kind::area, std::nullopt, false, std::nullopt, false },
        { "fitted, no balancing: the window frame", Kind::display, window, false, window, true },
        { "fitted to a whole-image window, no balancing", Kind::display, Rect(0, 0, 1, 1), false, Rect(0, 0, 1, 1), true },
        { "fitted and balanced", Kind::display, window, true, window, true },
        { "within 0.002 of the whole image", Kind::display, Rect(0.0019, 0.001, 0.9981, 0.9985), true, std::nullopt, true },
        { "just beyond 0.002", Kind::display, Rect(0.0021, 0, 0.9979, 1), true, Rect(0.0021, 0, 0.9979, 1), true },
        { "balanced whole image", Kind::area, std::nullopt, true, std::nullopt, false },
    };
    EditorFixture fixture;
    for (const Case& c : cases) {
        CaptureSpec spec;
        spec.kind = c.kind;
        spec.windowFrame = c.windowFrame;
        const auto model = fixture.makeModel(spec, styleWith(c.autoBalance));
        EXPECT_EQ(model->crop(), c.crop) << c.name;
        const OutputRecipe recipe = model->outputRecipe();
        EXPECT_EQ(recipe.crop, c.crop) << c.name;
        EXPECT_EQ(recipe.windowCorners, c.windowCorners) << c.name;
        EXPECT_EQ(recipe.screen, spec.screenSize) << c.name;
    }
}

// The varied block covers columns 100 to 699 and rows 60 to 399. In the default shot of 800 × 500
// pixels that leaves 100 pixels of grey on the left, the right and the bottom but 60 on top, so
// there is something to even out.
TEST(EditorModelGeometry, BalancingTrimsUnevenPlainMargins)
{
    EditorFixture fixture;
    CaptureSpec spec;
    spec.kind = Kind::display;
    spec.windowFrame = Rect(0.1, 0.1, 0.8, 0.8);
    // A plain grey margin around a window: the balanced region trims it evenly.
    Capture capture = makeCapture(spec);
    capture.image.fill(QColor(128, 128, 128));
    for (int y = 60; y < 400; ++y)
        for (int x = 100; x < 700; ++x)
            capture.image.setPixel(x, y, qRgb(x % 255, y % 255, 30));
    const auto model = fixture.makeModel(capture);
    // Without the window fit the region to balance is the whole image, which is why crop() can be
    // compared with balancedRegion() of (0, 0, 1, 1) below.
    model->setFitToWindow(false);
    const std::optional<Rect> balanced = model->crop();
    ASSERT_TRUE(balanced);
    EXPECT_NE(*balanced, Rect(0, 0, 1, 1));
    EXPECT_EQ(model->balancedRegion(Rect(0, 0, 1, 1)), *balanced);
}

// A title bar needs a shot that shows no complete window. Part of a window gets one with the
// window's title unless the mode is off; an area without a window gets an untitled one only when
// the mode is always. A whole window, a display or a device frame rules it out whatever the mode.
TEST(EditorModelGeometry, ChromeDependsOnTheRelationTheModeAndTheDevice)
{
    struct Case {
        const char* name;
        Kind kind;
        WindowRelation relation;
        std::optional<Mode> mode;
        bool device;
        std::optional<WindowChrome> chrome;
    };
    const WindowRelation part = WindowRelation::partOfWindow(QStringLiteral("Notes"));
    const WindowChrome titled { QStringLiteral("Notes"), false };
    const WindowChrome untitled { std::nullopt, false };
    const std::initializer_list<Case> cases {
        { "part of a window, mode nil", Kind::window, part, std::nullopt, false, titled },
        { "part of a window, always", Kind::area, part, Mode::always, false, titled },
        { "part of a window, off", Kind::window, part, Mode::off, false, std::nullopt },
        { "part of a window, device on", Kind::window, part, std::nullopt, true, std::nullopt },
        { "whole window, always", Kind::window, WindowRelation::wholeWindow(), Mode::always, false, std::nullopt },
        { "no window, area, always", Kind::area, WindowRelation::none(), Mode::always, false, untitled },
        { "no window, area, auto", Kind::area, WindowRelation::none(), Mode::automatic, false, std::nullopt },
        { "no window, display, always", Kind::display, WindowRelation::none(), Mode::always, false, std::nullopt },
    };
    EditorFixture fixture;
    for (const Case& c : cases) {
        CaptureSpec spec;
        spec.kind = c.kind;
        spec.relation = c.relation;
        spec.pixels = { 1600, 1000 }; // fits the laptop
        const auto model = fixture.makeModel(spec, styleWith(false, c.mode));
        // Set for each case after the model is built, because the device is a switch of the model
        // here and not part of the style passed in.
        model->setDeviceOn(c.device);
        EXPECT_EQ(model->chrome(), c.chrome) << c.name;
        EXPECT_EQ(model->outputRecipe().chrome, c.chrome) << c.name;
    }
}

TEST(EditorModelGeometry, TheCanvasAddsTheTitleBarAndTheDevice)
{
    EditorFixture fixture;
    CaptureSpec spec;
    spec.kind = Kind::window;
    spec.relation = WindowRelation::partOfWindow(QStringLiteral("Notes"));
    // The background is off so that no padding enters the sum: the canvas is the 400 × 250 point
    // shot plus the bar's height and nothing else.
    const auto model = fixture.makeModel(spec, styleWith(false, std::nullopt, false));
    EXPECT_EQ(model->canvasGeometry().canvas, (Size { 400, 250 + WindowChrome::barHeight }));
    model->setDeviceOn(true);
    DeviceFrame laptop;
    // The layout is asked for the bare 400 × 250 shot. Had the title bar survived the switch to
    // the device, the screen would be taller by barHeight and the canvas would differ.
    EXPECT_EQ(model->canvasGeometry().canvas, laptop.layout({ 400, 250 }).canvas);
}

// In automatic mode the pixel size decides: 1179 × 2556 is taken for a phone's own screenshot,
// which already has a status bar, while 1000 × 2000 is not and gets a filled one. The modes on and
// off override that test.
TEST(EditorModelGeometry, PhoneStatusBarIsFilledUnlessTheShotIsAPhoneScreenshot)
{
    struct Case {
        QSize pixels;
        DeviceFrame::StatusBarMode mode;
        bool filled;
    };
    using M = DeviceFrame::StatusBarMode;
    for (const Case& c : std::initializer_list<Case> {
             { { 1179, 2556 }, M::automatic, false },
             { { 1000, 2000 }, M::automatic, true },
             { { 1179, 2556 }, M::on, true },
             { { 1000, 2000 }, M::on, true },
             { { 1000, 2000 }, M::off, false },
         }) {
        EditorFixture fixture;
        CaptureSpec spec;
        spec.pixels = c.pixels;
        spec.density = 3;
        const auto model = fixture.makeModel(spec, styleWith(false));
        model->setDeviceKind(DeviceFrame::Kind::phone);
        model->setStatusBarMode(c.mode);
        model->setDeviceOn(true);
        const std::optional<DeviceFrame> device = model->device();
        ASSERT_TRUE(device);
        EXPECT_EQ(device->kind, DeviceFrame::Kind::phone);
        EXPECT_EQ(device->statusBar.has_value(), c.filled) << c.pixels.width() << "x" << c.pixels.height();
        // The fill has to come from the capture's own picture, so the expected value is sampled
        // from the image the model holds.
        if (c.filled) {
            EXPECT_EQ(device->statusBar, DeviceFrame::StatusBarFill::sampled(model->capture().image));
        }
    }
}

// The notch needs both a display capture and an uncropped one. A window frame inside the display
// crops the shot to that window, and an area is never a whole display, so both lose the notch.
TEST(EditorModelGeometry, TheLaptopNotchShowsOnAWholeDisplayOnly)
{
    struct Case {
        Kind kind;
        std::optional<Rect> windowFrame;
        bool notch;
    };
    for (const Case& c : std::initializer_list<Case> {
             { Kind::display, std::nullopt, true },
             { Kind::display, Rect(0.1, 0.1, 0.8, 0.8), false }, // fitted, so cropped
             { Kind::area, std::nullopt, false },
         }) {
        EditorFixture fixture;
        CaptureSpec spec;
        spec.kind = c.kind;
        spec.windowFrame = c.windowFrame;
        spec.pixels = { 1600, 900 };
        const auto model = fixture.makeModel(spec, styleWith(false));
        model->setDeviceOn(true);
        ASSERT_TRUE(model->device());
        EXPECT_EQ(model->device()->notch, c.notch) << rawValue(c.kind);
        // The scroll position reaches device() even though no phone was chosen in this test.
        model->setPhoneScroll(0.5);
        EXPECT_EQ(model->device()->scroll, 0.5);
    }
}

// A captured radius of 10 gives 11. Without a captured radius the constant is used as it stands,
// with nothing added.
TEST(EditorModelGeometry, WindowRadiusIsTheCapturedRadiusPlusOne)
{
    EditorFixture fixture;
    CaptureSpec spec;
    spec.windowCornerRadius = 10;
    EXPECT_EQ(fixture.makeModel(spec)->outputRecipe().windowRadius, 11);
    spec.windowCornerRadius.reset();
    EXPECT_EQ(fixture.makeModel(spec)->outputRecipe().windowRadius, WindowChrome::windowCornerRadius);
}

// Switching the background off hides canvas marks without deleting them. canvasMarkCount() counts
// the hidden ones, not those on show: it is 0 while both are visible and 2 once they are hidden.
TEST(EditorModelGeometry, WithoutABackgroundTheCanvasMarksAreHiddenAndCounted)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    const Annotation shotMark = box(Rect(0.1, 0.1, 0.1, 0.1));
    const std::vector<Annotation> canvas { onCanvas(box(Rect(0.01, 0.01, 0.05, 0.05))),
        onCanvas(box(Rect(0.9, 0.9, 0.05, 0.05))) };
    // The shot mark stands between the two canvas marks, so the lists per space must filter and
    // still keep the order of the marks.
    model->commitAnnotations({ canvas[0], shotMark, canvas[1] });
    EXPECT_EQ(model->canvasMarks(), canvas);
    EXPECT_EQ(model->marksInSpace(MarkSpace::canvas), canvas);
    EXPECT_EQ(model->canvasMarkCount(), 0);
    FrameStyle style = model->style();
    style.backgroundOn = false;
    model->setStyle(style);
    EXPECT_TRUE(model->canvasMarks().empty());
    EXPECT_TRUE(model->marksInSpace(MarkSpace::canvas).empty());
    EXPECT_EQ(model->canvasMarkCount(), 2);
    EXPECT_EQ(model->marksInSpace(MarkSpace::shot), std::vector<Annotation> { shotMark });
    EXPECT_TRUE(model->outputRecipe().canvasMarks.empty());
}

// A draft that replaces a mark takes that mark out of shotMarks() and the recipe, as the text
// would otherwise be drawn twice, once by the editor field and once by the render. marksInSpace()
// still returns both marks, so code that needs the complete list must use that one.
TEST(EditorModelGeometry, TheTextUnderEditIsLeftOutOfEveryRender)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    Annotation text = Annotation::make(AnnotationKind::text, Rect(0.2, 0.2, 0, 0), AnnotationColor::red);
    text.text = QStringLiteral("Edit me");
    const Annotation other = box(Rect(0.5, 0.5, 0.1, 0.1));
    model->commitAnnotations({ text, other });
    TextDraft draft;
    draft.replacing = text.id;
    model->setTextDraft(draft);
    EXPECT_EQ(model->shotMarks(), std::vector<Annotation> { other });
    EXPECT_EQ(model->outputRecipe().annotations, std::vector<Annotation> { other });
    EXPECT_EQ(model->marksInSpace(MarkSpace::shot).size(), 2u);
}

// Any member's id finds the whole group, the root's as well as an attached mark's. The group comes
// back in list order, so the highlight precedes its text here. A mark without attachments is a
// group of one, and an unknown id gives an empty group.
TEST(EditorModelGeometry, AttachmentGroupsGatherAroundTheirRoot)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    Annotation text = Annotation::make(AnnotationKind::text, Rect(0.2, 0.2, 0, 0), AnnotationColor::red);
    text.text = QStringLiteral("Words");
    Annotation highlight = Annotation::make(AnnotationKind::highlight, Rect(0.2, 0.2, 0.1, 0.05), AnnotationColor::yellow);
    highlight.attachedTo = text.id;
    const Annotation other = box(Rect(0.5, 0.5, 0.1, 0.1));
    model->commitAnnotations({ highlight, other, text });
    // Read back from the model rather than built from the local marks, because committing has
    // changed the highlight's frame.
    const std::vector<Annotation> group { model->annotations()[0], model->annotations()[2] };
    EXPECT_EQ(model->attachmentGroup(text.id), group);
    EXPECT_EQ(model->attachmentGroup(highlight.id), group);
    EXPECT_EQ(model->attachmentGroup(other.id), std::vector<Annotation> { other });
    EXPECT_TRUE(model->attachmentGroup(QUuid::createUuid()).empty());
    // The highlight took the text's measured bounds when the marks were recorded.
    EXPECT_EQ(model->annotations()[0].frame, AnnotationHitTester::bounds(text, 400, 250));
}

// A canvas of exactly 1600 × 1000 points: a 1514 × 914 screen with the small padding (43 points).
TEST(EditorModelGeometry, CanvasLayersAreCappedAt2400PixelsAndTheDensity)
{
    for (const double density : { 2.0, 1.0 }) {
        EditorFixture fixture;
        CaptureSpec spec;
        spec.density = density;
        // The screen size in points sets the canvas, independently of the picture's pixels: 1514 +
        // 2 × 43 = 1600 and 914 + 2 × 43 = 1000.
        spec.screenSize = Size { 1514, 914 };
        FrameStyle style = styleWith(false);
        style.padding = FrameStyle::Padding::small;
        const auto model = fixture.makeModel(spec, style);
        ASSERT_EQ(model->canvasGeometry().canvas, (Size { 1600, 1000 }));
        model->commitAnnotations({ onCanvas(box(Rect(0.01, 0.01, 0.1, 0.1))) });
        const AnnotationRenderer::CanvasLayers layers = model->buildCanvasLayers();
        ASSERT_TRUE(model->canvasRender());
        // At density 2 the canvas would need 3200 pixels across, so it is held to 2400, which
        // gives a scale of 2400 / 1600 = 1.5 and a height of 1500. At density 1 the 1600 pixels
        // are under the cap and the density itself is the scale.
        const QSize expected = density == 2 ? QSize(2400, 1500) : QSize(1600, 1000);
        EXPECT_EQ(model->canvasRender()->pixels, expected) << density;
        EXPECT_EQ(model->canvasRender()->scale, density == 2 ? 1.5 : 1.0);
        ASSERT_TRUE(layers.marks);
        EXPECT_EQ(layers.marks->size(), expected);
        EXPECT_FALSE(model->canvasRender()->backdrop);
    }
}

// A canvas magnifier shows part of the rendered shot, so its layer goes stale when a shot mark
// changes and needs a backdrop to draw from. A plain box on the canvas shows nothing of the shot
// and its layers can be kept.
TEST(EditorModelGeometry, ShotEditsRebuildOnlyLayersThatShowTheOutput)
{
    Annotation lens = onCanvas(Annotation::make(AnnotationKind::magnifier, Rect(0.02, 0.02, 0.1, 0.1), AnnotationColor::white));
    lens.source = Rect(0.3, 0.3, 0.05, 0.05);
    struct Case {
        const char* name;
        Annotation canvasMark;
        int rebuilds;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "a box", onCanvas(box(Rect(0.02, 0.02, 0.1, 0.1))), 0 },
             { "a magnifier", lens, 1 },
         }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel();
        model->commitAnnotations({ c.canvasMark });
        settle();
        // Counted after settle(), so that the build caused by the first commit is finished and
        // only later ones enter the difference.
        const int builds = model->canvasLayerBuilds();
        ASSERT_EQ(builds, 1) << c.name;
        // The canvas mark is committed again unchanged; the added box on the shot is the sole
        // difference.
        model->commitAnnotations({ c.canvasMark, box(Rect(0.4, 0.4, 0.2, 0.2)) });
        settle();
        EXPECT_EQ(model->canvasLayerBuilds() - builds, c.rebuilds) << c.name;
        EXPECT_EQ(model->canvasRender()->backdrop.has_value(), c.rebuilds == 1) << c.name;
    }
}

// While a group is dragged, the layers are built without it and its picture is moved separately.
// The dragged box is the only mark here, so the marks layer is absent altogether.
TEST(EditorModelGeometry, ADraggedCanvasGroupIsLeftOutOfTheLayersAndDrawnAsASprite)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    const Annotation dragged = onCanvas(box(Rect(0.1, 0.1, 0.2, 0.2), AnnotationColor::blue));
    model->commitAnnotations({ dragged });
    model->setCanvasDragID(dragged.id);
    const AnnotationRenderer::CanvasLayers layers = model->buildCanvasLayers();
    EXPECT_FALSE(layers.marks);
    const std::optional<DragSprite> sprite = model->renderCanvasSprite({ dragged });
    ASSERT_TRUE(sprite);
    const CanvasLayout canvas = model->canvasGeometry();
    // The sprite covers the box with its outset, and nothing of the rest of the canvas.
    EXPECT_TRUE(sprite->frame.contains(dragged.frame));
    EXPECT_LT(sprite->frame.width(), 0.4);
    // The sprite's frame is a fraction of the canvas and its image has a device pixel ratio, so
    // the comparison is made in points. One point of slack allows for rounding to whole pixels.
    EXPECT_NEAR(sprite->image.deviceIndependentSize().width(), sprite->frame.width() * canvas.canvas.width, 1);
    EXPECT_FALSE(model->renderCanvasSprite({}));
}

}

}
