// "image": a picture file or another capture placed on the shot or on the backdrop.
#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "mcp/Sentence.h"
#include "mcp/ToolArguments.h"
#include "model/LoadImageFile.h"
#include "render/ImageHelpers.h"
#include "render/ImageLayerStore.h"

#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

// The limit is also spelled out in the error text of addImage, so change both together.
constexpr std::size_t mostPictures = 20;
// This and the two bounds below are fractions of the layer's width, so a picture may be up to one
// and a half times as wide as its layer.
constexpr double defaultWidth = 0.35;
constexpr double narrowest = 0.02;
constexpr double widest = 1.5;

// fmax and fmin prefer a number over a NaN, so a NaN comes out as the lower bound.
double clamped(double value, double low, double high) { return std::fmin(std::fmax(value, low), high); }

// Another session's latest picture, at most 4000 pixels on its longest side.
QImage sessionPicture(const MCPOperations::SessionRenderer& render, const std::string& id)
{
    const std::optional<QImage> rendered = render(id);
    if (!rendered)
        throw MCPOperationError(sentence({ "No session ", id, "." }));
    const int longest = std::max(rendered->width(), rendered->height());
    if (longest <= imageLayerMaxPixelSize)
        return *rendered;
    // A picture 8000 pixels long is scaled by 0.5 under a limit of 4000. If resampling gives
    // nothing, the full-size picture is used.
    return resampleImage(*rendered, double(imageLayerMaxPixelSize) / longest).value_or(*rendered);
}

}

// Writes only the fields that the operation names, so whatever the caller put in the style
// beforehand acts as the default.
void MCPOperations::parseImageStyle(const Json& operation, ImageLayerStyle& style)
{
    if (const auto radius = argDouble("corner_radius", operation))
        style.cornerRadius = clamped(*radius, 0, 200);
    if (const auto shadow = argBool("shadow", operation))
        style.shadow = *shadow;
    if (const auto border = argBool("border", operation))
        style.border = *border;
    if (const auto opacity = argDouble("opacity", operation))
        style.opacity = clamped(*opacity, 0.1, 1);
}

// With a device the size is that of the whole frame drawn around the picture, so the aspect ratio
// in addImage includes the device's borders.
Size MCPOperations::framedPictureSize(const QImage& picture, const ImageLayerStyle& style)
{
    const Size size { double(picture.width()), double(picture.height()) };
    if (!style.device)
        return size;
    return forImageLayer(*style.device, style.statusBarMode(), picture).layout(size).canvas;
}

// Loads the picture, wraps it in a device if asked, works out a frame in fractions of the layer,
// and appends the mark. The picture comes from "path" first, then "shot_id", then "session_id".
MCPOperations::Outcome MCPOperations::addImage(const Json& operation, EditState& state) const
{
    if (std::size_t(std::ranges::count(state.annotations, AnnotationKind::image, &Annotation::kind)) >= mostPictures)
        throw MCPOperationError("A screenshot can have at most 20 pictures.");
    QImage picture;
    if (const auto path = argString("path", operation)) {
        const std::optional<QImage> read = loadImageFile(QString::fromStdString(*path)).picture();
        if (!read)
            throw MCPOperationError(sentence({ "Couldn't read ", *path, " as an image." }));
        picture = *read;
    } else if (auto id = argString("shot_id", operation) ? argString("shot_id", operation) : argString("session_id", operation)) {
        picture = sessionPicture(renderSession, *id);
    } else {
        throw MCPOperationError("image needs \"path\" (a file) or \"shot_id\" (another capture).");
    }
    // Without a "layer" the picture goes on the backdrop whenever a background is on, and
    // otherwise on the shot.
    const bool background = argString("layer", operation) ? parseLayer(operation) : state.style.backgroundOn;
    const Size space = layerSize(background, state);
    ImageLayerStyle style;
    parseDevice(operation, picture, style);
    const Size framed = framedPictureSize(picture, style);
    // Height over width, with the divisor held to at least 1 so that an empty size can't divide by
    // zero.
    const double aspect = framed.height / std::max(1.0, framed.width);

    const std::string_view field = argObject("at", operation) ? "at" : "target";
    const Json* targetFields = targetObject(operation, field);
    const std::optional<Rect> target
        = targetFields ? std::optional(resolveTarget(targetFields, operation, background, "at")) : std::nullopt;
    const auto width = argDouble("width", operation);
    Rect frame;
    // An area without an explicit width sets the left, top and width of the picture. The height
    // follows from the aspect ratio and may differ from the target's own height.
    if (target && target->size.width > 0 && !width) {
        frame = Rect(target->minX(), target->minY(), target->width(), aspect * space.width * target->width() / space.height);
    } else {
        double w = width ? checkedNumber(*width, "width") : defaultWidth;
        // On the shot a width counts as image pixels unless units is "fraction": 400 on an image
        // 1600 pixels wide becomes 0.25. On the backdrop it is taken as a fraction directly.
        if (width && !background && argString("units", operation) != "fraction")
            w /= capture->image.width();
        w = clamped(w, narrowest, widest);
        // Width and height are fractions of different lengths, so the aspect ratio has to pass
        // through points. A 1600×900 picture at 0.35 of a 1000×500 layer is 350 points wide and
        // about 197 high, which gives 0.394.
        const double h = aspect * space.width * w / space.height;
        const Point centre = target ? target->center() : Point { 0.5, 0.5 };
        frame = Rect(centre.x - w / 2, centre.y - h / 2, w, h);
    }
    Annotation mark = Annotation::make(AnnotationKind::image, frame, AnnotationColor::blue);
    applyColor(mark, operation);
    if (background)
        mark.onCanvas = true;
    if (const auto rotation = argDouble("rotation", operation))
        mark.rotation = normalizedRotation(*rotation);
    // Set before parseImageStyle runs, so a corner_radius in the operation still overrides the
    // zero.
    if (style.device)
        style.cornerRadius = 0;
    parseImageStyle(operation, style);
    mark.imageStyle = style;
    // Stored last: a refused picture leaves no file behind. Its file is written on the store's
    // worker; the picture stays in memory until it is.
    mark.imageID = ImageLayerStore::shared().storeWritingLater(picture);
    // Copied first, because the mark is moved away on the next line.
    const QUuid id = mark.id;
    state.annotations.push_back(std::move(mark));
    return { id, std::nullopt };
}

}
