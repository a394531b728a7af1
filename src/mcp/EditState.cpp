/*
 * Derives what to render, and how large, from a capture and its edit state. cropRect, windowChrome
 * and deviceFrame each settle one question; rendererInput gathers their answers into a recipe, and
 * canvasSize applies the same answers to the size, so the two agree. Nothing is stored between
 * calls. Crops are fractions of the picture, with 0, 0, 1, 1 as the whole.
 */
#include "mcp/EditState.h"

#include "model/CanvasLayout.h"
#include "model/CaptureRects.h"
#include "render/BackgroundAutoBalance.h"

namespace pixoranda {

namespace {

constexpr double cropTolerance = 0.002;

// A mark that doesn't say where it lies belongs to the shot.
bool isOnCanvas(const Annotation& mark) { return mark.onCanvas.value_or(false); }

std::vector<Annotation> marksWhere(const std::vector<Annotation>& marks, bool onCanvas)
{
    std::vector<Annotation> chosen;
    for (const Annotation& mark : marks)
        if (isOnCanvas(mark) == onCanvas)
            chosen.push_back(mark);
    return chosen;
}

}

EditState EditState::initial(const Capture& capture, FrameStyle style)
{
    EditState state;
    const bool wholeWindow = capture.kind == Capture::Kind::display || capture.windowRelation.kind == WindowRelation::Kind::wholeWindow;
    // An unset mode compares unequal to off, so it allows the fit just as automatic does. The
    // style must be read here, before it is moved from below.
    state.fitToWindow = wholeWindow && capture.windowFrame.has_value() && style.windowChrome != WindowChrome::Mode::off;
    state.style = std::move(style);
    return state;
}

Size capturePointSize(const Capture& capture) { return capture.pointSize(); }

Size captureScreenSize(const Capture& capture)
{
    if (capture.screenSize)
        return *capture.screenSize;
    if (capture.kind == Capture::Kind::display)
        return capture.rect.size;
    return displaySizeContaining(capture.rect);
}

// A custom crop wins outright, without balancing. Otherwise the window's frame, if fitted, is the
// region that balancing starts from.
std::optional<Rect> cropRect(const Capture& capture, const EditState& state)
{
    if (state.customCrop)
        return state.customCrop;
    std::optional<Rect> crop = state.fitToWindow ? capture.windowFrame : std::nullopt;
    if (!state.style.autoBalance)
        return crop;
    const Rect balanced = autoBalancedRegion(capture.image, crop.value_or(Rect(0, 0, 1, 1)));
    // A balanced region that is nearly the whole picture counts as no crop, which deviceFrame also
    // reads as uncropped.
    if (rectsNearlyEqual(balanced, Rect(0, 0, 1, 1), cropTolerance))
        return std::nullopt;
    return balanced;
}

// A device frame rules out a drawn window, and so does a capture that is already a whole window.
// Part of a window gets one in either remaining mode, a capture without any window only in always
// mode and only if it is an area.
std::optional<WindowChrome> windowChrome(const Capture& capture, const EditState& state)
{
    const WindowChrome::Mode mode = state.style.windowChrome.value_or(WindowChrome::Mode::automatic);
    if (state.device || mode == WindowChrome::Mode::off)
        return std::nullopt;
    switch (capture.windowRelation.kind) {
    case WindowRelation::Kind::partOfWindow:
        // The relation names the window by its owner, as the editor's title bar does.
        return WindowChrome { capture.windowRelation.appName, isDarkTopEdge(capture.image) };
    case WindowRelation::Kind::wholeWindow:
        return std::nullopt;
    case WindowRelation::Kind::none:
        if (mode == WindowChrome::Mode::always && capture.kind == Capture::Kind::area)
            return WindowChrome { std::nullopt, isDarkTopEdge(capture.image) };
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<DeviceFrame> deviceFrame(const Capture& capture, const EditState& state)
{
    if (!state.device)
        return std::nullopt;
    const std::optional<Rect> crop = cropRect(capture, state);
    DeviceFrame frame;
    frame.kind = *state.device;
    // Only an uncropped shot of a whole display gets the notch.
    frame.notch = capture.kind == Capture::Kind::display && !crop;
    frame.scroll = state.phoneScroll;
    if (frame.kind != DeviceFrame::Kind::phone || state.statusBarMode == DeviceFrame::StatusBarMode::off)
        return frame;
    if (state.statusBarMode == DeviceFrame::StatusBarMode::automatic) {
        // The test needs the pixels left after the crop: 2000 wide with a crop of 0.5 counts as
        // 1000.
        double width = capture.image.width(), height = capture.image.height();
        if (crop) {
            width *= crop->width();
            height *= crop->height();
        }
        if (isPhoneScreenshotSize(width, height))
            return frame; // a phone's own screenshot brings its status bar
    }
    frame.statusBar = DeviceFrame::StatusBarFill::sampled(capture.image, crop);
    return frame;
}

OutputRecipe rendererInput(const Capture& capture, const EditState& state)
{
    OutputRecipe recipe;
    recipe.annotations = marksWhere(state.annotations, false);
    recipe.crop = cropRect(capture, state);
    // The corners are the window's own only while the crop comes from its frame; a custom crop
    // cuts elsewhere.
    recipe.windowCorners = state.fitToWindow && capture.windowFrame && !state.customCrop;
    recipe.style = state.style;
    recipe.transparentCorners = true;
    recipe.offset = state.style.backgroundOn ? state.shotOffset : Size();
    recipe.mockup = state.mockup;
    recipe.chrome = windowChrome(capture, state);
    recipe.windowRadius = capture.windowCornerRadius ? *capture.windowCornerRadius + 1 : WindowChrome::windowCornerRadius;
    recipe.device = deviceFrame(capture, state);
    // Without a background, canvas marks are left out of the recipe but stay in the state, so they
    // return with it. The offset above is likewise zero meanwhile.
    if (state.style.backgroundOn)
        recipe.canvasMarks = marksWhere(state.annotations, true);
    recipe.screen = captureScreenSize(capture);
    return recipe;
}

// The order matters, as each step measures the last one's result: crop, title bar, device, then
// the background's layout. A shot of 1440 × 900 cropped to half each way enters as 720 × 450. The
// bar and the device never add up, because windowChrome gives none when a device is set.
Size canvasSize(const Capture& capture, const EditState& state)
{
    Size shot = capturePointSize(capture);
    if (const std::optional<Rect> crop = cropRect(capture, state))
        shot = { shot.width * crop->width(), shot.height * crop->height() };
    if (windowChrome(capture, state))
        shot.height += WindowChrome::barHeight;
    if (const std::optional<DeviceFrame> frame = deviceFrame(capture, state))
        shot = frame->layout(shot).canvas;
    return canvasLayout(state.style, captureScreenSize(capture), shot).canvas;
}

}
