/*
 * Checks how a capture and its edit state turn into what is drawn: the crop, the title bar, the
 * device frame, the renderer's recipe and the canvas size. Helpers build captures of known pixels,
 * and EditState::initial derives the starting state from a capture and a style. Tests then change
 * a field or two of the state or capture and ask the same function again, so each expectation
 * depends on the changes made above it. The last test instead sends states through a session as
 * revisions and looks at the rendered pixels.
 */
#include "mcp/EditState.h"
#include "mcp/MCPSessionStore.h"
#include "model/CanvasLayout.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// The 1440 × 900 screen set here is the value that the recipe and canvas size tests expect to get
// back, so a change to it has to be made there too.
Capture captureOf(QImage image, Rect rect, Capture::Kind kind = Capture::Kind::area)
{
    Capture capture;
    capture.image = std::move(image);
    capture.rect = rect;
    capture.kind = kind;
    capture.screenSize = Size(1440, 900);
    return capture;
}

// The rectangle repeats the image's size, which makes one pixel one point. A test that needs
// another density overwrites rect afterwards, as the canvas size test does.
Capture flatCapture(int width, int height, QColor color = QColor(240, 240, 240), Capture::Kind kind = Capture::Kind::area)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return captureOf(std::move(image), Rect(0, 0, width, height), kind);
}

// A light picture with a dark block; margins left, top, right and bottom in pixels.
Capture framedContent(int width, int height, int left, int top, int right, int bottom)
{
    Capture capture = flatCapture(width, height);
    QPainter painter(&capture.image);
    // For 2000 × 1200 with margins 300, 200, 100 and 200 the block starts at (300, 200) and
    // measures 1600 × 800, so it ends at x = 1900 and y = 1000.
    painter.fillRect(QRect(left, top, width - left - right, height - top - bottom), QColor(30, 30, 60));
    return capture;
}

// Without a mode the style's windowChrome stays unset, which is a case of its own beside
// automatic, always and off; the tables below cover it separately.
FrameStyle styleWith(bool background, bool autoBalance, std::optional<WindowChrome::Mode> mode = std::nullopt)
{
    FrameStyle style;
    style.backgroundOn = background;
    style.autoBalance = autoBalance;
    style.windowChrome = mode;
    return style;
}

}

// Each row is one combination of kind, relation, frame and mode. A frame is needed in every
// fitting row, and the mode off rules fitting out even for a whole window. The area rows show that
// the relation decides there: a whole window fits, a part of one or no window does not. A display
// fits with no relation at all, as long as it has a frame.
TEST(EditState, FitToWindowNeedsAWholeWindowItsFrameAndAWindowFrameMode)
{
    struct Case { Capture::Kind kind; WindowRelation relation; bool hasFrame; std::optional<WindowChrome::Mode> mode; bool fits; };
    for (const auto& [kind, relation, hasFrame, mode, fits] : std::initializer_list<Case> {
             { Capture::Kind::window, WindowRelation::wholeWindow(), true, std::nullopt, true },
             { Capture::Kind::window, WindowRelation::wholeWindow(), true, WindowChrome::Mode::automatic, true },
             { Capture::Kind::window, WindowRelation::wholeWindow(), true, WindowChrome::Mode::always, true },
             { Capture::Kind::window, WindowRelation::wholeWindow(), true, WindowChrome::Mode::off, false },
             { Capture::Kind::window, WindowRelation::wholeWindow(), false, std::nullopt, false },
             { Capture::Kind::display, WindowRelation::none(), true, std::nullopt, true },
             { Capture::Kind::display, WindowRelation::none(), false, std::nullopt, false },
             { Capture::Kind::area, WindowRelation::partOfWindow(QStringLiteral("Files")), true, std::nullopt, false },
             { Capture::Kind::area, WindowRelation::wholeWindow(), true, std::nullopt, true },
             { Capture::Kind::area, WindowRelation::none(), true, std::nullopt, false },
         }) {
        // The frame stays unset unless the row asks for it, and everything has to be in place
        // before EditState::initial runs, since that call settles fitToWindow from the capture as
        // it is then.
        Capture capture = flatCapture(100, 80, QColor(200, 200, 200), kind);
        capture.windowRelation = relation;
        if (hasFrame)
            capture.windowFrame = Rect(0.1, 0.1, 0.8, 0.8);
        const EditState state = EditState::initial(capture, styleWith(true, false, mode));
        EXPECT_EQ(state.fitToWindow, fits) << int(kind) << " " << int(relation.kind) << " " << hasFrame;
        EXPECT_EQ(state.mockup, Mockup3D());
        EXPECT_EQ(state.statusBarMode, DeviceFrame::StatusBarMode::automatic);
        EXPECT_TRUE(state.annotations.empty());
    }
}

TEST(EditState, TheCropIsCustomOrTheWindowEvenedOutByAutoBalance)
{
    // Margins of 300 and 100 pixels: auto-balance trims the wide side.
    Capture capture = framedContent(2000, 1200, 300, 200, 100, 200);
    // In pixels this frame runs from x = 50 to 1950 and from y = 60 to 1140. Inside it the block
    // has 250 pixels on its left, 50 on its right and 140 both above and below, so only the
    // horizontal margins are uneven.
    capture.windowFrame = Rect(0.025, 0.05, 0.95, 0.9);
    EditState state = EditState::initial(capture, styleWith(true, false));
    // A known window frame does not crop by itself; the same capture gives that frame as its crop
    // only once fitToWindow is set.
    EXPECT_EQ(cropRect(capture, state), std::nullopt);
    state.fitToWindow = true;
    EXPECT_EQ(cropRect(capture, state), capture.windowFrame);
    state.style.autoBalance = true;
    const std::optional<Rect> balanced = cropRect(capture, state);
    ASSERT_TRUE(balanced);
    // Trimming the wider left side moves the origin right and makes the region narrower. The
    // checks give directions rather than exact values, so they hold whatever small margin the
    // balancing keeps.
    EXPECT_GT(balanced->origin.x, 0.025);
    EXPECT_LT(balanced->size.width, 0.95);
    state.customCrop = Rect(0.2, 0.2, 0.3, 0.3);
    EXPECT_EQ(cropRect(capture, state), state.customCrop); // custom wins over everything

    // Without a crop, auto-balance evens out the whole shot.
    state = EditState::initial(capture, styleWith(true, true));
    // This starts from a fresh state because the custom crop set above would win again and hide
    // what auto-balance does.
    ASSERT_TRUE(cropRect(capture, state));

    // A balanced region within 0.002 of the whole shot is no crop at all.
    const Capture nearlyEven = framedContent(2000, 1200, 200, 200, 203, 200);
    // The right margin is 3 pixels wider than the left, and 3 / 2000 = 0.0015 of the width, which
    // is under the limit; top and bottom are equal. The recipe must agree with cropRect that there
    // is no crop.
    const EditState nearly = EditState::initial(nearlyEven, styleWith(true, true));
    EXPECT_EQ(cropRect(nearlyEven, nearly), std::nullopt);
    EXPECT_EQ(rendererInput(nearlyEven, nearly).crop, std::nullopt);
}

// The expected chrome pairs an optional title with a dark flag, true here because the shots are
// nearly black. A part of a window gets a bar without any mode set, while an area with no window
// gets one only with always. A whole window and a display get none even then, and a device frame
// or the mode off suppresses the bar that a part would have.
TEST(EditState, TheTitleBarFollowsTheRelationTheModeAndTheDevice)
{
    using Mode = WindowChrome::Mode;
    struct Case { WindowRelation relation; Capture::Kind kind; std::optional<Mode> mode; bool device; std::optional<WindowChrome> chrome; };
    const QColor dark(20, 20, 20);
    for (const auto& [relation, kind, mode, device, chrome] : std::initializer_list<Case> {
             { WindowRelation::partOfWindow(QStringLiteral("Files")), Capture::Kind::area, std::nullopt, false, WindowChrome { QStringLiteral("Files"), true } },
             { WindowRelation::partOfWindow(), Capture::Kind::area, Mode::always, false, WindowChrome { std::nullopt, true } },
             { WindowRelation::partOfWindow(QStringLiteral("Files")), Capture::Kind::area, Mode::off, false, std::nullopt },
             { WindowRelation::partOfWindow(QStringLiteral("Files")), Capture::Kind::area, std::nullopt, true, std::nullopt },
             { WindowRelation::wholeWindow(), Capture::Kind::window, Mode::always, false, std::nullopt },
             { WindowRelation::none(), Capture::Kind::area, Mode::always, false, WindowChrome { std::nullopt, true } },
             { WindowRelation::none(), Capture::Kind::area, Mode::automatic, false, std::nullopt },
             { WindowRelation::none(), Capture::Kind::display, Mode::always, false, std::nullopt },
         }) {
        Capture capture = flatCapture(120, 80, dark, kind);
        capture.windowRelation = relation;
        EditState state = EditState::initial(capture, styleWith(true, false, mode));
        // The device is set after EditState::initial because it is an edit made to the state, not
        // something the style passed in here asks for.
        if (device)
            state.device = DeviceFrame::Kind::laptop;
        EXPECT_EQ(windowChrome(capture, state), chrome) << int(relation.kind) << " " << int(kind);
    }
    Capture light = flatCapture(120, 80, QColor(250, 250, 250));
    light.windowRelation = WindowRelation::partOfWindow();
    // The same relation over a light shot flips the flag, so it follows the picture's own colour.
    // The arrow relies on a bar being present, which an unset mode gives for a part of a window.
    EXPECT_EQ(windowChrome(light, EditState::initial(light, styleWith(true, false)))->dark, false);
}

TEST(EditState, ThePhoneStatusBarAndTheNotchFollowTheShot)
{
    // The size and not the kind marks this as a phone's screenshot: it is an ordinary area capture
    // of 1179 × 2556 pixels.
    const Capture phoneShot = flatCapture(1179, 2556, QColor(255, 255, 255), Capture::Kind::area);
    EditState state = EditState::initial(phoneShot, styleWith(true, false));
    state.device = DeviceFrame::Kind::phone;
    state.phoneScroll = 0.5;
    std::optional<DeviceFrame> frame = deviceFrame(phoneShot, state);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->kind, DeviceFrame::Kind::phone);
    EXPECT_FALSE(frame->statusBar); // a phone's own screenshot brings its status bar
    EXPECT_EQ(frame->scroll, 0.5);
    state.statusBarMode = DeviceFrame::StatusBarMode::on;
    // An explicit on or off overrides the guess from the shot's size in both directions; going
    // back to automatic below makes the guess count again.
    EXPECT_TRUE(deviceFrame(phoneShot, state)->statusBar);
    state.statusBarMode = DeviceFrame::StatusBarMode::off;
    EXPECT_FALSE(deviceFrame(phoneShot, state)->statusBar);
    state.statusBarMode = DeviceFrame::StatusBarMode::automatic;
    // The crop leaves 1179 × 1278 pixels, so automatic now draws a status bar. The size is
    // therefore judged after cropping, not on the raw image.
    state.customCrop = Rect(0, 0, 1, 0.5); // no longer a phone screenshot's size
    EXPECT_TRUE(deviceFrame(phoneShot, state)->statusBar);

    const Capture display = flatCapture(2880, 1800, QColor(90, 90, 90), Capture::Kind::display);
    EditState laptop = EditState::initial(display, styleWith(true, false));
    laptop.device = DeviceFrame::Kind::laptop;
    EXPECT_TRUE(deviceFrame(display, laptop)->notch);
    EXPECT_FALSE(deviceFrame(display, laptop)->statusBar);
    // Half of each side is 1440 × 900, the same proportions as before, yet the notch goes away.
    // The area capture further down has the full 2880 × 1800 pixels and gets none either, so
    // neither proportions nor size are enough without a display capture.
    laptop.customCrop = Rect(0, 0, 0.5, 0.5);
    EXPECT_FALSE(deviceFrame(display, laptop)->notch);
    const Capture area = flatCapture(2880, 1800, QColor(90, 90, 90), Capture::Kind::area);
    EditState onArea;
    onArea.device = DeviceFrame::Kind::laptop;
    EXPECT_FALSE(deviceFrame(area, onArea)->notch);
    // A default state names no device, so there is no frame at all rather than a frame with
    // nothing switched on.
    EXPECT_FALSE(deviceFrame(area, EditState {}));
}

TEST(EditState, TheRecipeCarriesEveryFieldWithItsFallbacks)
{
    Capture capture = flatCapture(200, 100);
    capture.windowFrame = Rect(0.1, 0.1, 0.8, 0.8);
    capture.windowRelation = WindowRelation::wholeWindow();
    capture.kind = Capture::Kind::window;
    Annotation onShot, onCanvas;
    onShot.kind = AnnotationKind::box;
    onCanvas.kind = AnnotationKind::text;
    onCanvas.onCanvas = true;
    // This comes after the window frame, relation and kind are set, because fitToWindow is derived
    // from them here; the crop expected below equals the window frame only for that reason.
    EditState state = EditState::initial(capture, styleWith(true, false));
    state.annotations = { onShot, onCanvas };
    state.shotOffset = Size(12, -4);
    state.mockup.on = true;

    OutputRecipe recipe = rendererInput(capture, state);
    // The state keeps one list of marks and the recipe splits it by onCanvas, so that marks on the
    // shot and marks on the backdrop reach the renderer apart.
    EXPECT_EQ(recipe.annotations, std::vector<Annotation> { onShot });
    EXPECT_EQ(recipe.canvasMarks, std::vector<Annotation> { onCanvas });
    EXPECT_EQ(recipe.crop, capture.windowFrame);
    EXPECT_TRUE(recipe.windowCorners);
    EXPECT_TRUE(recipe.transparentCorners);
    EXPECT_EQ(recipe.offset, Size(12, -4));
    EXPECT_TRUE(recipe.mockup.on);
    EXPECT_EQ(recipe.chrome, std::nullopt);
    // The capture has no corner radius yet, so this is the fallback. Once a radius of 12 is set
    // further down, the recipe carries 13.
    EXPECT_EQ(recipe.windowRadius, 10);
    EXPECT_EQ(recipe.device, std::nullopt);
    EXPECT_EQ(recipe.screen, Size(1440, 900));
    EXPECT_EQ(recipe.style, state.style);

    capture.windowCornerRadius = 12;
    state.customCrop = Rect(0, 0, 0.5, 0.5);
    // Switching the background off leaves the offset and the canvas mark in the state, but the
    // recipe drops both, since there is no backdrop to move over or draw on. The mark on the shot
    // stays.
    state.style.backgroundOn = false;
    recipe = rendererInput(capture, state);
    EXPECT_EQ(recipe.windowRadius, 13);
    EXPECT_FALSE(recipe.windowCorners); // a custom crop cuts the window's corners away
    EXPECT_EQ(recipe.offset, Size());
    EXPECT_TRUE(recipe.canvasMarks.empty());
    EXPECT_EQ(recipe.annotations, std::vector<Annotation> { onShot });

    // Screen fallbacks: the capture's own rectangle for a display, else the display under it.
    capture.screenSize.reset();
    capture.kind = Capture::Kind::display;
    capture.rect = Rect(100, 50, 1600, 1000);
    // Only the size of the rectangle is taken; its origin at (100, 50) plays no part. An area's
    // rectangle is smaller than its screen, so that case looks up the display instead.
    EXPECT_EQ(rendererInput(capture, state).screen, Size(1600, 1000));
    capture.kind = Capture::Kind::area;
    EXPECT_EQ(rendererInput(capture, state).screen, displaySizeContaining(capture.rect));
}

TEST(EditState, TheCanvasSizeChainsCropTitleBarDeviceAndBackdrop)
{
    Capture capture = flatCapture(2000, 1000);
    capture.rect = Rect(0, 0, 1000, 500); // two pixels per point
    capture.windowRelation = WindowRelation::partOfWindow(QStringLiteral("Files"));
    EditState state = EditState::initial(capture, styleWith(false, false));
    // The size is in points: 2000 × 1000 pixels become 1000 × 500, and the title bar adds 28 to
    // the height. Half of each side then gives 500 × 250 plus the same 28, so the bar does not
    // shrink with the crop.
    EXPECT_EQ(canvasSize(capture, state), Size(1000, 528)); // the shot with its title bar
    state.customCrop = Rect(0, 0, 0.5, 0.5);
    EXPECT_EQ(canvasSize(capture, state), Size(500, 278));
    state.device = DeviceFrame::Kind::laptop;
    DeviceFrame laptop;
    laptop.kind = DeviceFrame::Kind::laptop;
    // The device takes in 500 × 250 without the 28 points, because a device frame replaces the
    // title bar.
    EXPECT_EQ(canvasSize(capture, state), laptop.layout(Size(500, 250)).canvas);
    state.style.backgroundOn = true;
    // The backdrop comes last in the chain and wraps the whole device canvas, not the shot inside
    // it.
    EXPECT_EQ(canvasSize(capture, state), canvasLayout(state.style, Size(1440, 900), laptop.layout(Size(500, 250)).canvas).canvas);
}

// The image is 2880 × 1800 pixels in every row. A rectangle of half that size means two pixels per
// point, and an equal one means one. A rectangle without width gives no density to divide by, so
// the pixel size itself comes back.
TEST(EditState, ThePointSizeDividesByTheDensity)
{
    struct Case { Rect rect; Size size; };
    for (const auto& [rect, size] : std::initializer_list<Case> {
             { Rect(0, 0, 1440, 900), Size(1440, 900) },
             { Rect(30, 40, 2880, 1800), Size(2880, 1800) },
             { Rect(0, 0, 0, 900), Size(2880, 1800) },
         }) {
        Capture capture;
        capture.image = QImage(2880, 1800, QImage::Format_ARGB32_Premultiplied);
        capture.rect = rect;
        EXPECT_EQ(capturePointSize(capture), size) << rect.width();
    }
}

TEST(EditState, MarksOnTheCanvasAppearOnlyWithTheBackdrop)
{
    MCPSessionStore store;
    FrameStyle style = styleWith(true, false);
    style.kind = FrameStyle::Kind::color;
    style.colorIndex = 5; // white
    style.shadowOn = false;
    Capture capture = flatCapture(400, 300, QColor(0, 0, 255));
    capture.screenSize = Size(400, 300);
    MCPSession session = store.create(capture, style);
    Annotation block;
    block.kind = AnnotationKind::box;
    block.frame = Rect(0.0, 0.0, 0.04, 0.04); // the canvas's top-left corner, in the padding
    block.color = AnnotationColor::red;
    block.onCanvas = true;
    EditState state = session.revision()->state;
    // The mark goes into a copy of the state and reaches the session only through addRevision;
    // revision() without an id then returns the revision just added.
    state.annotations = { block };
    session.addRevision(state, "1 operation(s)", store.now());
    const QImage withBackdrop = session.render(*session.revision());
    // Only the top left tenth of each side is searched, which covers the mark's 0.04. White fails
    // the test on green and blue, and the blue shot fails it on red, so a hit can only come from
    // the mark.
    const auto reddish = [](const QImage& image) {
        for (int y = 0; y < image.height() / 10; ++y)
            for (int x = 0; x < image.width() / 10; ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qRed(pixel) > 180 && qGreen(pixel) < 120 && qBlue(pixel) < 120)
                    return true;
            }
        return false;
    };
    EXPECT_GT(withBackdrop.width(), 400);
    EXPECT_TRUE(reddish(withBackdrop));
    // The mark is still in the state for this second revision. The picture shrinks to exactly the
    // shot's 400 × 300 and shows no red, so the mark is left out and not moved onto the shot.
    state.style.backgroundOn = false;
    session.addRevision(state, "1 operation(s)", store.now());
    const QImage without = session.render(*session.revision());
    EXPECT_EQ(without.size(), QSize(400, 300));
    EXPECT_FALSE(reddish(without));
}
