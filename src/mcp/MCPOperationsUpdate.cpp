// "update": a mark's look changed in place. Fields that do not apply to the mark's kind are ignored,
// except a rotation, which a mark that cannot turn refuses.
#include "editor/EditorModel.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "mcp/ToolArguments.h"
#include "render/ImageLayerStore.h"

#include <algorithm>

namespace pixoranda {

namespace {

// The style a magnifier starts from when it has no loupe style of its own and the operation gives
// a look, shape or placement.
constexpr LoupeStyle calloutLoupe { .look = LoupeStyle::Look::classic, .shape = LoupeStyle::Shape::circle,
    .placement = LoupeStyle::Placement::callout };

// The kinds for which updateMark takes a new weight; for other kinds the weight is dropped
// silently.
bool isStroked(AnnotationKind kind)
{
    return kind == AnnotationKind::arrow || kind == AnnotationKind::box || kind == AnnotationKind::circle
        || kind == AnnotationKind::pencil;
}

// Edits the caller's mark in place, starting from its present style, or a default one if it has
// none.
void updateImage(const Json& operation, Annotation& mark, Size space)
{
    ImageLayerStyle style = mark.imageStyle.value_or(ImageLayerStyle {});
    MCPOperations::parseImageStyle(operation, style);
    // The picture is fetched only when a device or status bar is asked for. If the mark has no
    // image id or the store has no picture, framing is skipped without an error and the other
    // style fields still apply.
    const bool framing = argAny("device", operation) || argAny("status_bar", operation);
    const std::optional<QImage> picture
        = framing && mark.imageID ? ImageLayerStore::shared().image(*mark.imageID) : std::nullopt;
    if (picture) {
        // The device has to be parsed before framedPictureSize, which works from the resulting
        // style.
        MCPOperations::parseDevice(operation, *picture, style);
        const Size framed = MCPOperations::framedPictureSize(*picture, style);
        // Rules out division by zero below. Worked through: on a 1000 by 500 layer a mark 0.2 wide
        // is 200 points; a framed picture of 400 by 800 makes it 400 points high, which is 0.8 of
        // the layer.
        if (space.width > 0 && space.height > 0 && framed.width > 0) {
            // Left edge, width and vertical centre stay; the height takes the framed picture's aspect.
            const double height = space.width * mark.frame.width() * framed.height / framed.width / space.height;
            mark.frame = Rect(mark.frame.minX(), mark.frame.midY() - height / 2, mark.frame.width(), height);
        }
    }
    mark.imageStyle = style;
}

}

// Works on a copy that is written back at the end. The rotation and text length errors are thrown
// before state.annotations is touched, so a refused operation of that sort leaves the marks as
// they were.
MCPOperations::Outcome MCPOperations::updateMark(const Json& operation, EditState& state) const
{
    Annotation mark = findMark(operation, state);
    // The layer comes from the mark itself, not from the operation, because its fractions refer to
    // the layer it already lies on.
    const Size space = layerSize(mark.isOnCanvas(), state);

    if (const auto color = parseColor(argString("color", operation))) {
        mark.color = color->color;
        // A text mark takes its hex colour in its text style, the other kinds in the mark; both
        // get the named colour too.
        if (mark.kind == AnnotationKind::text) {
            TextStyle style = mark.textStyle.value_or(TextStyle {});
            style.colorHex = color->hex;
            mark.textStyle = style;
        } else {
            mark.colorHex = color->hex;
        }
    }
    if (const auto weight = parseWeight(operation); weight && isStroked(mark.kind))
        mark.weight = weight;
    if (const auto rotation = argDouble("rotation", operation)) {
        if (!mark.isRotatable())
            throw MCPOperationError("Only text, boxes and images can rotate.");
        mark.rotation = normalizedRotation(*rotation);
    }

    switch (mark.kind) {
    case AnnotationKind::popOut:
        // The present style is the starting point for parsing, with a default one where the mark
        // has none.
        mark.popOut = parsePopOutStyle(operation, mark.popOut.value_or(PopOutStyle {}));
        break;
    case AnnotationKind::text:
        if (const auto text = argString("text", operation)) {
            mark.text = QString::fromStdString(*text);
            checkLabelLength(*mark.text);
        }
        // Starts from the text style as the colour step above left it, so one operation can carry
        // both a colour and font fields.
        mark.textStyle = parseFont(operation, mark.textStyle.value_or(TextStyle {}));
        if (const Json* highlight = argAny("highlight", operation)) {
            // Whatever is attached to this text goes first: with false or 0 nothing replaces it,
            // and with another value the new highlight doesn't pile up on the old one. Erasing and
            // inserting shift positions in the list, so no iterator into it may be kept across
            // these two lines.
            std::erase_if(state.annotations, [&](const Annotation& other) { return other.attachedTo == mark.id; });
            attachHighlight(*highlight, mark, state.annotations);
        }
        break;
    case AnnotationKind::magnifier:
        // Without one of these three fields the loupe is left alone, so a plain zoom change
        // doesn't give the mark the default callout style.
        if (argAny("look", operation) || argAny("shape", operation) || argAny("placement", operation))
            mark = EditorModel::applyLoupeStyle(mark, parseLoupe(operation, mark.loupe.value_or(calloutLoupe)), space);
        // Zoom is applied to the restyled mark, after the loupe style. On a layer without width or
        // height it is ignored.
        if (const auto zoom = parseZoom(operation); zoom && space.width > 0 && space.height > 0)
            mark = EditorModel::magnified(mark, *zoom, space);
        break;
    case AnnotationKind::image:
        updateImage(operation, mark, space);
        break;
    default:
        break;
    }

    // An explicit false is passed on as well, so "curved" works in both directions; leaving it out
    // keeps the arrow as it is.
    if (const auto curved = argBool("curved", operation); curved && mark.kind == AnnotationKind::arrow)
        mark = mark.withArrowCurve(*curved, space.width, space.height);

    // Found again: a highlight may have been inserted before it.
    const auto at = std::ranges::find_if(state.annotations, [&](const Annotation& m) { return m.id == mark.id; });
    *at = mark;
    return { mark.id, std::nullopt };
}

}
