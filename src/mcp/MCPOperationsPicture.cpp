/*
 * Applies the operations that change the picture as a whole: removing and clearing marks, hiding
 * sensitive text, and setting the background, crop, device frame and the smaller settings. Each
 * one reads its fields from the JSON operation and writes the result into the EditState it was
 * given. Values that can't be used are mostly answered with an MCPOperationError whose text says
 * what is accepted, while numeric settings such as shot size or tilt are clamped. Several settings
 * also switch the background on. The custom crop and the fit to the window replace each other.
 */
#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "mcp/Sentence.h"
#include "mcp/ToolArguments.h"
#include "model/DeviceFrameNotices.h"
#include "model/HexColor.h"
#include "model/SensitiveInfo.h"
#include "render/ImageLayerStore.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

// ≤ 0 gives the lower end, also for a NaN that arithmetic could not make here but a clamp
// should not pass on.
double clamped(double value, double low, double high) { return std::fmin(std::fmax(value, low), high); }

// Drops the alpha, so a custom backdrop colour is kept without any transparency.
RGB rgbOf(const Color& color) { return { color.red, color.green, color.blue }; }

// The length is passed along because a string_view need not end in a NUL.
bool namesMatch(std::string_view name, const QString& wanted)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size())).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Searches gradients, then colours, then wallpapers, ignoring letter case, and the first match
// wins. The index stored belongs to the list that matched, so kind and index must be set together.
void selectPreset(const std::string& preset, FrameStyle& style)
{
    const QString wanted = QString::fromStdString(preset);
    const auto& gradients = FrameStyle::gradientPresets();
    for (std::size_t i = 0; i < gradients.size(); ++i)
        if (gradients[i].name.compare(wanted, Qt::CaseInsensitive) == 0) {
            style.kind = FrameStyle::Kind::gradient;
            style.gradientIndex = int(i);
            return;
        }
    const auto colors = FrameStyle::colorPresets();
    for (std::size_t i = 0; i < colors.size(); ++i)
        if (namesMatch(colors[i].name, wanted)) {
            style.kind = FrameStyle::Kind::color;
            style.colorIndex = int(i);
            return;
        }
    const auto wallpapers = FrameStyle::wallpaperNames();
    for (std::size_t i = 0; i < wallpapers.size(); ++i)
        if (namesMatch(wallpapers[i], wanted)) {
            style.kind = FrameStyle::Kind::image;
            style.imageIndex = int(i);
            return;
        }
    throw MCPOperationError(sentence({ "No background preset \"", preset, "\" (see pixoranda_status for the list)." }));
}

// The renderer reads a custom backdrop by path at every render, so the picture read through the
// checked descriptor is kept in the image store and the backdrop names the store's copy: a file
// swapped after the check never reaches a preview.
QString storedBackdropPicture(const QString& path)
{
    const PictureFile file = MCPOperations::loadImageFile(path);
    const std::optional<QImage> picture = file.picture();
    // Errors name just the file, not the folder it was found in.
    const std::string name = QFileInfo(file.path()).fileName().toStdString();
    if (!picture)
        throw MCPOperationError(sentence({ name, " isn't an image file." }));
    ImageLayerStore& store = ImageLayerStore::shared();
    const QString id = store.store(*picture);
    return store.filePath(id);
}

// The device sentence with the size that does not fit and the kind that would.
[[noreturn]] void refuseDevice(DeviceFrame::Kind kind, Size size, std::string_view unit, std::string_view what)
{
    // The casts cut off fractions, so a cropped width of 390.5 is reported as 390.
    std::string text = sentence({ deviceMismatchSentence(kind), " This ", what, " is ",
        std::to_string(std::int64_t(size.width)), "\u00D7", std::to_string(std::int64_t(size.height)), " ", unit });
    if (const auto suggested = DeviceFrame::suggestedKind(std::nullopt, size))
        text += sentence({ "; use \"", rawValue(*suggested), "\"." });
    else
        text += "; no device fits it.";
    throw MCPOperationError(text);
}

// Tells an absent value, which gives nullopt, from an unknown one, which throws, so a misspelt
// mode is not silently ignored.
std::optional<DeviceFrame::StatusBarMode> parseStatusBar(const Json& operation)
{
    const auto text = argString("status_bar", operation);
    if (!text)
        return std::nullopt;
    if (const auto mode = statusBarModeFromRawValue(*text))
        return mode;
    throw MCPOperationError("status_bar: auto, on or off (iPhone).");
}

// Nothing for "none" and "off" (and for an absent value, when that counts as none).
std::optional<DeviceFrame::Kind> parseDeviceKind(const std::string& value)
{
    // A nullopt means that no device is wanted. What an absent value means is settled by each
    // caller: setDevice treats it as "none", and parseDevice leaves the style's device alone.
    if (value == "none" || value == "off")
        return std::nullopt;
    if (const auto kind = deviceKindFromRawValue(value))
        return kind;
    throw MCPOperationError("device: laptop, phone, tablet or none.");
}

}

MCPOperations::Outcome MCPOperations::removeMark(const Json& operation, EditState& state)
{
    // The id is copied out because the erase below may destroy the mark it came from. Marks
    // attached to the removed one go with it, but only those attached directly.
    const QUuid id = findMark(operation, state).id;
    std::erase_if(state.annotations, [&](const Annotation& mark) { return mark.id == id || mark.attachedTo == id; });
    return { id, std::nullopt };
}

// Without a layer everything goes. "background" clears the marks on the backdrop, and any other
// value clears those on the shot.
void MCPOperations::clearMarks(const Json& operation, EditState& state)
{
    const auto layer = argString("layer", operation);
    if (!layer)
        state.annotations.clear();
    else if (*layer == "background")
        std::erase_if(state.annotations, [](const Annotation& mark) { return mark.isOnCanvas(); });
    else
        std::erase_if(state.annotations, [](const Annotation& mark) { return !mark.isOnCanvas(); });
}

MCPOperations::Outcome MCPOperations::hideSensitive(EditState& state) const
{
    // Only the marks on the shot are handed over as existing, as a mark on the backdrop lies on
    // another layer.
    std::vector<Annotation> existing;
    for (const Annotation& mark : state.annotations)
        if (!mark.isOnCanvas())
            existing.push_back(mark);
    // The marks are worked out from the shot's size in points, not in pixels.
    const Size shot = capturePointSize(*capture);
    std::vector<Annotation> added = SensitiveInfo::redactionMarks(
        capture->sensitive, existing, AnnotationColor::blue, shot.width, shot.height);
    const std::size_t count = added.size();
    std::ranges::move(added, std::back_inserter(state.annotations));
    // Separates a capture without sensitive text from one where no new mark was added; the latter
    // reports 0 places.
    if (capture->sensitive.empty())
        return { std::nullopt, "No sensitive text was found by Accessibility." };
    return { std::nullopt, sentence({ "Hid ", std::to_string(count), " place(s)." }) };
}

// Picks one source in a fixed order: preset, colour, gradient, image path. With none of them the
// background is just switched on and keeps its earlier look, and padding can be changed alongside
// any of these.
void MCPOperations::setBackground(const Json& operation, EditState& state)
{
    FrameStyle& style = state.style;
    // Comparing an optional with false holds only if the value was sent, so a missing "enabled"
    // does not switch the background off. The other style fields are kept for when it comes back
    // on.
    if (argBool("enabled", operation) == false || argString("value", operation) == "none") {
        style.backgroundOn = false;
        return;
    }
    style.backgroundOn = true;
    const Json* gradient = argAny("gradient", operation);
    // An empty array passes this test and is then refused for not having two colours. One with an
    // entry that isn't text fails it, and the next source is tried.
    const bool gradientIsTexts = gradient && gradient->is_array()
        && std::ranges::all_of(*gradient, [](const Json& entry) { return entry.is_string(); });
    if (const auto preset = argString("preset", operation)) {
        selectPreset(*preset, style);
    } else if (const auto color = argString("color", operation)) {
        const auto parsed = fromHex(QString::fromStdString(*color));
        if (!parsed)
            throw MCPOperationError("background colour: \"#RRGGBB\".");
        style.kind = FrameStyle::Kind::color;
        style.colorIndex = FrameStyle::customIndex;
        style.customColor = rgbOf(*parsed);
    } else if (gradientIsTexts) {
        std::vector<RGB> colors;
        for (const Json& entry : *gradient)
            if (const auto parsed = fromHex(QString::fromStdString(entry.get<std::string>())))
                colors.push_back(rgbOf(*parsed));
        // Entries that don't parse were skipped, so a pair with one bad colour arrives here as a
        // single colour and is refused.
        if (colors.size() != 2)
            throw MCPOperationError("background gradient: two \"#RRGGBB\" colours.");
        style.kind = FrameStyle::Kind::gradient;
        style.gradientIndex = FrameStyle::customIndex;
        style.customGradient = std::move(colors);
    } else if (const auto path = argString("image_path", operation)) {
        // Reading and storing may throw, so they come before the kind and index are changed.
        style.customImagePath = storedBackdropPicture(QString::fromStdString(*path));
        style.kind = FrameStyle::Kind::image;
        style.imageIndex = FrameStyle::customIndex;
    }
    // Here an unknown padding is passed over, whereas the separate "padding" setting in
    // applySetting refuses it.
    if (const auto padding = argString("padding", operation))
        if (const auto value = paddingFromRawValue(*padding))
            style.padding = *value;
}

// Stores the crop as fractions of the shot, grown by an optional margin in points and cut to the
// shot's edges.
void MCPOperations::setCrop(const Json& operation, EditState& state) const
{
    if (argString("value", operation) == "none" || argBool("enabled", operation) == false) {
        state.customCrop.reset();
        return;
    }
    Rect area = resolveTarget(targetObject(operation, "target"), operation, false, "target");
    if (const auto margin = argDouble("margin", operation)) {
        const Size shot = capturePointSize(*capture);
        // A margin of 20 on a shot of 1000×500 points gives dx 0.02 and dy 0.04. The area then
        // starts that much earlier and grows by twice as much, so each side gains 20 points.
        const double dx = checkedNumber(checkedNumber(*margin, "margin") / shot.width, "margin");
        const double dy = checkedNumber(*margin / shot.height, "margin");
        area = Rect(area.origin.x - dx, area.origin.y - dy, area.size.width + 2 * dx, area.size.height + 2 * dy);
    }
    // A target near an edge simply loses the part of its margin that falls outside the shot.
    const Rect clipped = area.intersected(Rect(0, 0, 1, 1));
    const double pixelWidth = capture->image.width();
    const double pixelHeight = capture->image.height();
    // The least size is 20 image pixels each way, measured after clipping. At an image width of
    // 1000 that is a fraction of 0.02. Written as a negation, the test also refuses a NaN.
    if (clipped.isEmpty() || !(clipped.width() * pixelWidth >= 20 && clipped.height() * pixelHeight >= 20))
        throw MCPOperationError("crop: the area is too small.");
    state.customCrop = clipped;
    // A custom crop takes the place of the fit to the window, just as "fit_to_window" clears the
    // custom crop in turn.
    state.fitToWindow = false;
}

// A missing value counts as "none" and removes the device. Removing it leaves the background as it
// is.
void MCPOperations::setDevice(const Json& operation, EditState& state) const
{
    const auto kind = parseDeviceKind(argString("value", operation).value_or("none"));
    if (!kind) {
        state.device.reset();
        return;
    }
    // The device has to fit what remains after cropping: a shot of 1000×800 points cropped to half
    // its width is tested as 500×800.
    Size shot = capturePointSize(*capture);
    if (const auto crop = cropRect(*capture, state))
        shot = { shot.width * crop->width(), shot.height * crop->height() };
    if (!DeviceFrame::fits(*kind, shot))
        refuseDevice(*kind, shot, "pt", "shot");
    if (const auto mode = parseStatusBar(operation))
        state.statusBarMode = *mode;
    if (const auto scroll = argDouble("scroll", operation)) {
        // Unlike the clamped settings, a scroll out of range is refused.
        if (!(*scroll >= 0 && *scroll <= 1))
            throw MCPOperationError("scroll: 0 (top) to 1 (bottom), for a shot taller than the iPhone's screen.");
        state.phoneScroll = *scroll;
    }
    state.device = kind;
    state.style.backgroundOn = true;
}

// Does for a placed picture what setDevice does for the shot, but measures in pixels. The status
// bar mode is stored even if no device is named.
void MCPOperations::parseDevice(const Json& operation, const QImage& picture, ImageLayerStyle& style)
{
    if (const auto mode = parseStatusBar(operation))
        style.statusBar = mode;
    const auto value = argString("device", operation);
    if (!value)
        return;
    const auto kind = parseDeviceKind(*value);
    if (!kind) {
        style.device.reset();
        return;
    }
    const Size size { double(picture.width()), double(picture.height()) };
    if (!DeviceFrame::fits(*kind, size))
        refuseDevice(*kind, size, "px", "picture");
    style.device = kind;
}

// Returns nullopt when the name is not one of these settings, so the caller can tell that apart
// from an empty Outcome, which means done with nothing to report. Outcomes here carry no mark id,
// only sometimes a note.
std::optional<MCPOperations::Outcome> MCPOperations::applySetting(std::string_view name, const Json& operation, EditState& state) const
{
    FrameStyle& style = state.style;
    if (name == "padding") {
        auto text = argString("value", operation);
        if (!text)
            text = argString("size", operation);
        const auto padding = text ? paddingFromRawValue(*text) : std::nullopt;
        if (!padding)
            throw MCPOperationError("padding needs \"value\": small, medium or large.");
        style.padding = *padding;
        style.backgroundOn = true;
        return Outcome {};
    }
    if (name == "shot_size") {
        auto q = argDouble("value", operation);
        if (!q)
            q = argDouble("size", operation);
        if (!q)
            throw MCPOperationError("shot_size needs \"value\": 0.25\u20131 (1 is as large as fits).");
        // Values above 1 are read as percentages, so 40 becomes 0.4. The small tolerance keeps a
        // rounded 1 from turning into 1%. A value of 1.5 therefore means 1.5%, ends at 0.25 and
        // gets the note.
        const double fraction = *q > 1.0001 ? *q / 100 : *q;
        style.backgroundOn = true;
        const double x = clamped(fraction, 0.25, 1);
        // Nearly full size is stored as no value at all, which stands for as large as fits.
        style.shotSize = x > 0.995 ? std::nullopt : std::optional(x);
        if (fraction < 0.25)
            return Outcome { std::nullopt, "Kept at the smallest size, 25%." };
        return Outcome {};
    }
    if (name == "shadow") {
        if (const auto enabled = argBool("enabled", operation))
            style.shadowOn = *enabled;
        // Handled after "enabled", so sending an amount turns the shadow on even if enabled is
        // false or the amount is 0.
        if (const auto amount = argDouble("amount", operation)) {
            style.shadowAmount = clamped(*amount, 0, 100);
            style.shadowOn = true;
        }
        // The setting is stored all the same and takes effect once a background is on.
        if (!style.backgroundOn)
            return Outcome { std::nullopt, "Shadows show only with a background." };
        return Outcome {};
    }
    if (name == "window_frame") {
        const auto text = argString("value", operation);
        const auto mode = text ? windowChromeModeFromRawValue(*text) : std::nullopt;
        if (!mode)
            throw MCPOperationError("window_frame needs \"value\": auto, always or off.");
        style.windowChrome = *mode;
        return Outcome {};
    }
    if (name == "fit_to_window") {
        // Refused even when "enabled" is false, as there is no window to fit to or to stop fitting
        // to.
        if (!capture->windowFrame)
            throw MCPOperationError("This capture has no app window to fit to.");
        state.fitToWindow = argBool("enabled", operation).value_or(true);
        // Cleared in both cases, so switching the fit off also drops a custom crop.
        state.customCrop.reset();
        return Outcome {};
    }
    if (name == "auto_balance") {
        style.autoBalance = argBool("enabled", operation).value_or(true);
        return Outcome {};
    }
    if (name == "mockup_3d" || name == "mockup") {
        Mockup3D& mockup = state.mockup;
        // A missing "enabled" means on, so sending just an angle also turns the mockup on. Angles
        // that are not sent keep their earlier values, and those sent are stored even while it is
        // off.
        mockup.on = argBool("enabled", operation).value_or(true);
        if (const auto perspective = argDouble("perspective", operation))
            mockup.perspective = clamped(*perspective, 0, 100);
        if (const auto tilt = argDouble("tilt", operation))
            mockup.tiltX = clamped(*tilt, -30, 30);
        if (const auto angle = argDouble("angle", operation))
            mockup.angleY = clamped(*angle, -45, 45);
        if (const auto rotate = argDouble("rotate", operation))
            mockup.rotateZ = clamped(*rotate, -20, 20);
        // Only switching on affects the background; turning the mockup off leaves it as it was.
        if (mockup.on)
            style.backgroundOn = true;
        return Outcome {};
    }
    if (name == "position") {
        // Centring just zeroes the offset and, unlike an explicit position, does not switch the
        // background on.
        if (argString("value", operation) == "center" || argBool("center", operation) == true) {
            state.shotOffset = Size();
            return Outcome {};
        }
        const auto x = argDouble("x", operation);
        const auto y = argDouble("y", operation);
        // Both coordinates are needed, since one alone would leave open whether the other stays or
        // returns to zero.
        if (!x || !y)
            throw MCPOperationError("position needs \"x\" and \"y\" (points from centred), or \"value\": \"center\".");
        state.shotOffset = Size { checkedNumber(*x, "x"), checkedNumber(*y, "y") };
        style.backgroundOn = true;
        return Outcome {};
    }
    return std::nullopt;
}

}
