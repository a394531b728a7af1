// "text": a label measured in its own font and placed beside, inside or on its target.
#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "mcp/ToolArguments.h"
#include "model/TextBlock.h"

#include <algorithm>

namespace pixoranda {

namespace {

constexpr double gap = 8;               // points between a label and its target
constexpr double horizontalPadding = 6; // points around the measured text
constexpr double verticalPadding = 4;
// Floor for the wrap width. A max_width of 30 leaves 20 after the padding is taken off and is
// raised to 40, so a label can come out wider than the max_width it was given.
constexpr double narrowestWrap = 40;
// Laying out a text grows with its length on the GUI thread: a million characters take seconds.
constexpr qsizetype longestText = 10'000;

// Counts a surrogate pair as one character by leaving out its low half: "a" followed by an emoji
// has size() 3 and counts as 2.
qsizetype characterCount(const QString& text)
{
    return text.size() - std::ranges::count_if(text, [](QChar c) { return c.isLowSurrogate(); });
}

// The label's top-left corner beside a target of positive width, in fractions.
Point besideTarget(const std::string& position, const Rect& target, Size label, Size space)
{
    // Rects and sizes here are fractions of the layer while the gap is in points, so it is divided
    // per axis: on a layer of 800 by 400 points, 8 points become 0.01 across and 0.02 down.
    const double gapX = gap / space.width;
    const double gapY = gap / space.height;
    // Above and below line up the left edges; left and right line up the vertical centres. The
    // corner may fall outside 0 to 1, and addText pulls it back.
    if (position == "below")
        return { target.minX(), target.maxY() + gapY };
    if (position == "left")
        return { target.minX() - label.width - gapX, target.midY() - label.height / 2 };
    if (position == "right")
        return { target.maxX() + gapX, target.midY() - label.height / 2 };
    if (position == "inside" || position == "center")
        return { target.midX() - label.width / 2, target.midY() - label.height / 2 };
    // "above" and every unrecognized position end here, so a misspelt position is not refused.
    return { target.minX(), target.minY() - label.height - gapY };
}

}

// Shared by addText and updateMark. Exactly 10000 characters pass; one more throws.
void MCPOperations::checkLabelLength(const QString& text)
{
    if (characterCount(text) > longestText)
        throw MCPOperationError("text: at most 10000 characters.");
}

// Puts a highlight directly before its text in marks and ties it to the text by id. The insertion
// can move the elements of marks, so references and iterators into it don't outlive this call;
// both callers pass their own copy of the text mark.
void MCPOperations::attachHighlight(const Json& value, const Annotation& text, std::vector<Annotation>& marks)
{
    // Only false and a numeric zero mean no highlight. Other values that get here make one, yellow
    // unless a string parses as a colour.
    if ((value.is_boolean() && !value.get<bool>()) || (value.is_number() && value.get<double>() == 0))
        return;
    Annotation highlight = Annotation::make(AnnotationKind::highlight, text.frame, AnnotationColor::yellow);
    highlight.attachedTo = text.id;
    highlight.onCanvas = text.onCanvas;
    if (value.is_string())
        if (const auto color = parseColor(value.get<std::string>())) {
            highlight.color = color->color;
            highlight.colorHex = color->hex;
        }
    // If the text is not in marks, find_if gives the end and the highlight is appended.
    const auto at = std::ranges::find_if(marks, [&](const Annotation& mark) { return mark.id == text.id; });
    marks.insert(at, std::move(highlight));
}

MCPOperations::Outcome MCPOperations::addText(const Json& operation, EditState& state) const
{
    // Trimming comes first, so a label of nothing but spaces is refused as empty, and outer spaces
    // don't count toward the length limit.
    const QString text = QString::fromStdString(argString("text", operation).value_or("")).trimmed();
    if (text.isEmpty())
        throw MCPOperationError("text needs \"text\".");
    checkLabelLength(text);
    const bool background = parseLayer(operation);
    const Size space = layerSize(background, state);
    const TextStyle style = parseFont(operation, TextStyle {});
    // "at" is used only when it holds an object; otherwise the target is looked up under "target".
    const std::string_view field = argObject("at", operation) ? "at" : "target";
    const Rect target = resolveTarget(targetObject(operation, field), operation, background, "at");

    const auto maxWidth = argDouble("max_width", operation);
    // Without max_width a label may take 60% of the layer: 1000 points give a limit of 600 and,
    // less 10 for padding, a wrap width of 590.
    const double limit = maxWidth ? checkedNumber(*maxWidth, "max_width") : 0.6 * space.width;
    const double wrapWidth = std::max(limit - horizontalPadding - verticalPadding, narrowestWrap);
    const Size measured = TextBlock::measure(text, style, wrapWidth);
    // From here the label is in fractions like the target: 94 points of text plus 6 of padding on
    // a 1000-point layer are 0.1 wide.
    const Size label { (measured.width + horizontalPadding) / space.width, (measured.height + verticalPadding) / space.height };

    // A target without width is a point: "position" is not read, and the label's corner sits on
    // the point, or its centre does when "anchor" is "center".
    Point corner = target.origin;
    if (target.size.width > 0)
        corner = besideTarget(argString("position", operation).value_or("above"), target, label, space);
    else if (argString("anchor", operation) == "center")
        corner = { target.origin.x - label.width / 2, target.origin.y - label.height / 2 };
    // Keeps the label on the layer: a label 0.3 wide at 0.9 moves to 0.7. The inner max stops the
    // upper bound from going negative, so a label wider than the layer starts at 0 and runs over
    // the far edge.
    corner.x = std::min(std::max(corner.x, 0.0), std::max(1 - label.width, 0.0));
    corner.y = std::min(std::max(corner.y, 0.0), std::max(1 - label.height, 0.0));

    // The frame is made from the corner and an empty size; the measured size serves only to place
    // the label.
    Annotation mark = Annotation::make(AnnotationKind::text, Rect(corner, Size()), AnnotationColor::blue);
    applyColor(mark, operation);
    if (background)
        mark.onCanvas = true;
    if (const auto rotation = argDouble("rotation", operation))
        mark.rotation = normalizedRotation(*rotation);
    mark.text = text;
    mark.textStyle = style;
    mark.wrapWidth = wrapWidth;
    // The text has to be in the list before attachHighlight looks for its id, so the list ends
    // with the highlight followed by the text.
    state.annotations.push_back(mark);
    if (const Json* highlight = argAny("highlight", operation))
        attachHighlight(*highlight, mark, state.annotations);
    return { mark.id, std::nullopt };
}

}
