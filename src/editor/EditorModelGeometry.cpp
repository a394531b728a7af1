// The state turned into geometry: which marks lie where, the canvas around the shot, the crop, the
// drawn frames and the recipe every output renders.
#include "editor/EditorModel.h"

#include "model/CaptureRects.h"
#include "render/BackgroundAutoBalance.h"
#include "render/ParallelBands.h"

#include <algorithm>
#include <utility>

namespace pixoranda {

namespace {

// Copies the matching marks in their original order.
std::vector<Annotation> selected(const std::vector<Annotation>& marks, auto predicate)
{
    std::vector<Annotation> chosen;
    std::ranges::copy_if(marks, std::back_inserter(chosen), predicate);
    return chosen;
}

}

// A mark whose text is being edited is left out here but stays in m_annotations. A draft for a new
// text hides nothing.
std::vector<Annotation> EditorModel::displayedMarks() const
{
    if (!m_textDraft || !m_textDraft->replacing)
        return m_annotations;
    const QUuid hidden = *m_textDraft->replacing;
    return selected(m_annotations, [&](const Annotation& mark) { return mark.id != hidden; });
}

std::vector<Annotation> EditorModel::shotMarks() const
{
    std::vector<Annotation> marks = displayedMarks();
    std::erase_if(marks, [](const Annotation& mark) { return mark.isOnCanvas(); });
    return marks;
}

// With the background off, canvas marks stay stored but are not drawn.
std::vector<Annotation> EditorModel::canvasMarks() const
{
    if (!m_style.backgroundOn)
        return {};
    std::vector<Annotation> marks = displayedMarks();
    std::erase_if(marks, [](const Annotation& mark) { return !mark.isOnCanvas(); });
    return marks;
}

// Reads the stored marks directly, so unlike shotMarks() and canvasMarks() it includes the one
// whose text is being edited.
std::vector<Annotation> EditorModel::marksInSpace(MarkSpace space) const
{
    if (space == MarkSpace::canvas && !m_style.backgroundOn)
        return {};
    const bool onCanvas = space == MarkSpace::canvas;
    return selected(m_annotations, [&](const Annotation& mark) { return mark.isOnCanvas() == onCanvas; });
}

// Counts the marks that the missing background hides, hence 0 while the background is on.
int EditorModel::canvasMarkCount() const
{
    if (m_style.backgroundOn)
        return 0;
    return int(std::ranges::count_if(m_annotations, &Annotation::isOnCanvas));
}

// The mark that others are attached to, together with those others, whichever of them is asked
// for: with B and C attached to A, asking for B returns A, B and C. Only one step of attachment is
// followed.
std::vector<Annotation> EditorModel::attachmentGroup(const QUuid& id) const
{
    QUuid root = id;
    if (const auto found = std::ranges::find(m_annotations, id, &Annotation::id);
        found != m_annotations.end() && found->attachedTo)
        root = *found->attachedTo;
    return selected(m_annotations, [&](const Annotation& mark) { return mark.id == root || mark.attachedTo == root; });
}

// A size recorded with the capture wins; next, a capture of a whole display is its own screen;
// otherwise the display is looked up by the captured rectangle.
Size EditorModel::screenSize() const
{
    if (m_capture.screenSize)
        return *m_capture.screenSize;
    if (m_capture.kind == Capture::Kind::display)
        return m_capture.rect.size;
    return displaySizeContaining(m_capture.rect);
}

Size EditorModel::croppedShotSize() const
{
    const Size shot = m_capture.pointSize();
    if (const std::optional<Rect> cropped = crop())
        return { shot.width * cropped->width(), shot.height * cropped->height() };
    return shot;
}

// Sizes build up from the inside out: the cropped shot, then the window bar or the device around
// it, then the canvas. The bar and the device exclude each other, because chrome() returns none
// while a device is on.
CanvasLayout EditorModel::canvasGeometry() const
{
    Size shot = croppedShotSize();
    if (chrome())
        shot.height += WindowChrome::barHeight;
    if (const std::optional<DeviceFrame> frame = device())
        shot = frame->layout(shot).canvas;
    return canvasLayout(m_style, screenSize(), shot);
}

// The part of the shot to show, as fractions, or none for the whole shot. Fitting to the window
// picks the starting region and auto balance then adjusts it; without auto balance the window's
// frame is returned untouched.
std::optional<Rect> EditorModel::crop() const
{
    std::optional<Rect> region;
    if (m_fitToWindow) {
        region = m_capture.windowFrame;
        if (!m_style.autoBalance)
            return region;
        if (!region)
            region = Rect(0, 0, 1, 1);
    } else {
        if (!m_style.autoBalance)
            return std::nullopt;
        region = Rect(0, 0, 1, 1);
    }
    const Rect result = balancedRegion(*region);
    // A balanced region that is almost the whole shot counts as no crop, so callers that test for
    // one, such as the notch in device(), treat the shot as uncropped.
    if (rectsNearlyEqual(result, Rect(0, 0, 1, 1), cropTolerance))
        return std::nullopt;
    return result;
}

// A bare desktop is margin throughout: balancing it reads the whole shot, a millisecond or two of
// a 4K screen that the window's first frame need not wait for while its views are made.
void EditorModel::balanceOpeningRegionSoon()
{
    if (!m_style.autoBalance)
        return;
    // Has to match the region crop() will ask for, since balancedRegion() picks up the job only
    // when the regions are equal.
    const Rect region = m_fitToWindow && m_capture.windowFrame ? *m_capture.windowFrame : Rect(0, 0, 1, 1);
    // The job holds its own image handle and region, so it does not reach into the model from the
    // pool.
    m_openingBalance = PendingBalance { region, PoolJob<Rect>::start([image = m_capture.image, region] { return autoBalancedRegion(image, region); }) };
}

// Remembers each result by its region, as crop() is asked for many times while one state is drawn.
// The picture is not part of the key, so the results hold only for the same image.
Rect EditorModel::balancedRegion(const Rect& region) const
{
    const auto found = std::ranges::find(m_balancedRegions, region, &std::pair<Rect, Rect>::first);
    if (found != m_balancedRegions.end())
        return found->second;
    const bool opening = m_openingBalance && m_openingBalance->region == region;
    // The pending job is emptied as its result is taken, so it is used once; later calls find the
    // result in the list. Any other region is balanced here, on the calling thread.
    const Rect result = opening ? std::exchange(m_openingBalance, std::nullopt)->job->take() : autoBalancedRegion(m_capture.image, region);
    m_balancedRegions.emplace_back(region, result);
    return result;
}

// Part of a window gets a bar with the application's name in every mode but off. A capture
// unrelated to a window gets a nameless one only in the always mode, and only when an area was
// captured.
std::optional<WindowChrome> EditorModel::chrome() const
{
    const WindowChrome::Mode mode = m_style.chromeMode();
    if (m_deviceOn || mode == WindowChrome::Mode::off)
        return std::nullopt;
    switch (m_capture.windowRelation.kind) {
    case WindowRelation::Kind::partOfWindow:
        return WindowChrome { m_capture.windowRelation.appName, isDarkShot() };
    case WindowRelation::Kind::wholeWindow:
        return std::nullopt; // the capture already shows the real frame
    case WindowRelation::Kind::none:
        if (mode == WindowChrome::Mode::always && m_capture.kind == Capture::Kind::area)
            return WindowChrome { std::nullopt, isDarkShot() };
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<DeviceFrame> EditorModel::device() const
{
    if (!m_deviceOn)
        return std::nullopt;
    DeviceFrame frame;
    frame.kind = m_deviceKind;
    const std::optional<Rect> cropped = crop();
    // The notch belongs to a whole screen, so a cropped display or another kind of capture goes
    // without it.
    frame.notch = m_capture.kind == Capture::Kind::display && !cropped;
    frame.scroll = m_phoneScroll;
    if (m_deviceKind != DeviceFrame::Kind::phone || m_statusBarMode == DeviceFrame::StatusBarMode::off)
        return frame;
    // Only the automatic mode checks for a phone's screenshot, in pixels after the crop: an image
    // 2000 wide cropped to half is measured as 1000.
    if (m_statusBarMode == DeviceFrame::StatusBarMode::automatic) {
        double width = m_capture.image.width(), height = m_capture.image.height();
        if (cropped) {
            width *= cropped->width();
            height *= cropped->height();
        }
        // A phone's own screenshot brings its status bar.
        if (isPhoneScreenshotSize(width, height))
            return frame;
    }
    // Sampled once for each crop, including none, so going back to an earlier crop reuses its
    // fill.
    const auto found = std::ranges::find(m_statusBarFills, cropped, &decltype(m_statusBarFills)::value_type::first);
    if (found != m_statusBarFills.end()) {
        frame.statusBar = found->second;
    } else {
        frame.statusBar = DeviceFrame::StatusBarFill::sampled(m_capture.image, cropped);
        m_statusBarFills.emplace_back(cropped, *frame.statusBar);
    }
    return frame;
}

// A radius known from the capture is widened by 1, so 10 becomes 11; the standard radius is used
// as it is.
double EditorModel::windowRadius() const
{
    if (m_capture.windowCornerRadius)
        return *m_capture.windowCornerRadius + 1;
    return WindowChrome::windowCornerRadius;
}

// Gathers the current state for rendering. Marks come without the text being edited;
// recipeWithDraftCommitted() starts from this recipe and replaces both mark lists to include it.
OutputRecipe EditorModel::outputRecipe() const
{
    OutputRecipe recipe;
    recipe.annotations = shotMarks();
    recipe.crop = crop();
    // Needs both the option and a known window frame: fitting a capture without one leaves this
    // false.
    recipe.windowCorners = m_fitToWindow && m_capture.windowFrame;
    recipe.style = m_style;
    recipe.transparentCorners = true;
    recipe.offset = m_shotOffset;
    recipe.mockup = m_mockup;
    recipe.chrome = chrome();
    recipe.windowRadius = windowRadius();
    recipe.device = device();
    recipe.canvasMarks = canvasMarks();
    recipe.screen = screenSize();
    return recipe;
}

// Holds a part of what outputRecipe() collects: canvas marks, screen size and window radius are
// not in it, so a change to canvas marks alone gives an equal key. m_fitToWindow stands in for the
// window corners.
OutputRecipeKey EditorModel::outputRecipeKey() const
{
    return { shotMarks(), crop(), m_style, m_shotOffset, m_mockup, chrome(), device(), m_fitToWindow };
}

}
