/*
 * Turns the loosely typed fields of an operation into colours, weights, styles and marks. Readers
 * of a single value return nothing when the field is absent, while the style readers take a base
 * style and replace only what the operation names, so they suit both a new mark and a changed one.
 * Words outside the accepted set throw MCPOperationError, whose sentence reaches the agent. Style
 * readers work on their own copy, so a refusal halfway leaves the caller's style as it was.
 */
#include "mcp/MCPOperationError.h"
#include "mcp/Sentence.h"
#include "mcp/MCPOperations.h"
#include "mcp/ToolArguments.h"
#include "model/FontCatalog.h"
#include "model/HexColor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pixoranda {

namespace {

std::string lowered(std::string text)
{
    // The parameter is unsigned char because tolower is undefined for the negative values a plain
    // char can hold in non-ASCII text.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

QString qString(const std::string& text) { return QString::fromStdString(text); }

// The id's canonical text in lower case, without allocating: lookups compare every mark's id.
std::array<char, 36> lowerIDText(const QUuid& id)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::array<char, 36> text {};
    std::size_t at = 0;
    // Writes the lowest count hex digits of value, highest first: for 0x1a2b and 4 the shifts are
    // 12, 8, 4 and 0, giving "1a2b". The groups of 8, 4, 4, 4 and 12 digits with four hyphens fill
    // the 36 characters exactly.
    const auto put = [&](std::uint64_t value, int count) {
        for (int shift = (count - 1) * 4; shift >= 0; shift -= 4)
            text[at++] = digits[(value >> shift) & 0xf];
    };
    put(id.data1, 8);
    text[at++] = '-';
    put(id.data2, 4);
    text[at++] = '-';
    put(id.data3, 4);
    text[at++] = '-';
    // The first two bytes of data4 form the fourth group; the other six make the last one in the
    // loop below.
    put(std::uint64_t(id.data4[0]) << 8 | id.data4[1], 4);
    text[at++] = '-';
    for (int i = 2; i < 8; ++i)
        put(id.data4[i], 2);
    return text;
}

}

bool MCPOperations::parseLayer(const Json& operation)
{
    const auto layer = argString("layer", operation);
    // A missing layer means the screenshot. The words are compared as sent, without lowering their
    // case.
    if (!layer || layer == "screenshot" || layer == "shot")
        return false;
    if (layer == "background" || layer == "canvas")
        return true;
    throw MCPOperationError(sentence({ "layer \"", *layer, "\": use screenshot or background." }));
}

std::optional<MCPOperations::ParsedColor> MCPOperations::parseColor(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    // Palette names are tried first and in any case, so "Red" works; only text that is no palette
    // name is read as hex.
    if (const auto palette = annotationColorFromRawValue(lowered(*text)))
        return ParsedColor { *palette, std::nullopt };
    if (const auto color = fromHex(qString(*text)))
        return ParsedColor { AnnotationColor::blue, hexString(*color) };
    throw MCPOperationError(sentence({ "colour \"", *text,
        "\": use a palette name (blue, red, orange, yellow, green, white, black) or \"#RRGGBB\"." }));
}

void MCPOperations::applyColor(Annotation& mark, const Json& operation)
{
    if (const auto color = parseColor(argString("color", operation))) {
        // Both fields are written together: a palette colour brings an empty hex, which clears one
        // left from an earlier colour.
        mark.color = color->color;
        mark.colorHex = color->hex;
    }
}

std::optional<StrokeWeight> MCPOperations::parseWeight(const Json& operation)
{
    auto text = argString("weight", operation);
    // "line" is read only when "weight" gives no text.
    if (!text)
        text = argString("line", operation);
    if (!text)
        return std::nullopt;
    if (const auto weight = strokeWeightFromRawValue(*text))
        return weight;
    throw MCPOperationError("weight: small, medium or large.");
}

// The namespace qualifier is required: without it the name would resolve to this member, which
// would call itself without end.
double MCPOperations::normalizedRotation(double degrees) { return pixoranda::normalizedRotation(degrees); }

// The order of the steps matters. The family comes first because the weight names depend on it,
// and "bold" comes after "font_weight" so that it acts on the weight just chosen.
TextStyle MCPOperations::parseFont(const Json& operation, TextStyle style)
{
    auto family = argString("font", operation);
    if (!family)
        family = argString("family", operation);
    if (family) {
        const QString requested = qString(*family);
        // The system font is accepted by either name before the installed list is searched, so it
        // need not appear there.
        if (requested.compare(systemFontName, Qt::CaseInsensitive) == 0
            || requested.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0) {
            style.family = systemFontName;
        } else {
            const QStringList installed = availableFontFamilies();
            const auto match = std::ranges::find_if(
                installed, [&](const QString& name) { return name.compare(requested, Qt::CaseInsensitive) == 0; });
            if (match == installed.end())
                throw MCPOperationError(
                    sentence({ "font \"", *family, "\" isn't installed (see pixoranda_status for the list)." }));
            // Stores the installed family's own spelling, not the agent's, whose case may differ.
            style.family = *match;
        }
        // The weight still belongs to the previous family, so it is resolved against the new one
        // even when no "font_weight" follows.
        style.weight = resolveFontWeight(style.weight, style.family);
    }
    if (const auto weight = argString("font_weight", operation)) {
        const QStringList names = fontWeightNames(style.family);
        const QString requested = qString(*weight);
        const auto match = std::ranges::find_if(
            names, [&](const QString& name) { return name.compare(requested, Qt::CaseInsensitive) == 0; });
        if (match == names.end())
            throw MCPOperationError(sentence({ "font_weight \"", *weight, "\": ",
                style.family.toStdString(), " has ", names.join(QLatin1String(", ")).toStdString(), "." }));
        style.weight = *match;
    }
    if (const auto bold = argBool("bold", operation)) {
        // Semi-bold and heavier count as bold, with 0.01 of slack for rounding. Toggling only on a
        // difference keeps "bold": true from turning a bold text regular.
        const bool isBold = style.fontWeight() >= int(QFont::DemiBold) - 0.01;
        if (isBold != *bold)
            style = style.togglingBold();
    }
    if (const auto size = argDouble("size", operation))
        style.size = std::clamp(*size, 8.0, 96.0);
    if (const auto italic = argBool("italic", operation))
        style.italic = *italic;
    if (const auto underline = argBool("underline", operation))
        style.underline = *underline;
    if (const auto strikethrough = argBool("strikethrough", operation))
        style.strikethrough = *strikethrough;
    if (const auto align = argString("align", operation)) {
        const auto alignment = enumFromName(TextStyle::alignmentNames, *align);
        if (!alignment)
            throw MCPOperationError("align: left, center or right.");
        style.alignment = *alignment;
    }
    if (const auto color = parseColor(argString("color", operation)))
        style.colorHex = color->hex;
    return style;
}

LoupeStyle MCPOperations::parseLoupe(const Json& operation, LoupeStyle style)
{
    if (const auto look = argString("look", operation)) {
        const std::string text = lowered(*look);
        if (text == "glass")
            style.look = LoupeStyle::Look::glass;
        else if (text == "classic")
            style.look = LoupeStyle::Look::classic;
        else
            throw MCPOperationError("look: glass or classic.");
    }
    if (const auto shape = argString("shape", operation)) {
        const std::string text = lowered(*shape);
        if (text == "circle")
            style.shape = LoupeStyle::Shape::circle;
        else if (text == "rounded")
            style.shape = LoupeStyle::Shape::rounded;
        else
            throw MCPOperationError("shape: circle or rounded.");
    }
    if (const auto placement = argString("placement", operation)) {
        std::string text = lowered(*placement);
        // Hyphens become underscores after lowering, so "In-Place" is read as "in_place".
        std::ranges::replace(text, '-', '_');
        if (text == "callout")
            style.placement = LoupeStyle::Placement::callout;
        else if (text == "in_place" || text == "inplace")
            style.placement = LoupeStyle::Placement::inPlace;
        else
            throw MCPOperationError("placement: callout or in_place.");
    }
    return style;
}

PopOutStyle MCPOperations::parsePopOutStyle(const Json& operation, PopOutStyle style)
{
    if (const auto scale = argDouble("scale", operation)) {
        // Written as a negated range so that a NaN is refused too.
        if (!(*scale >= 1 && *scale <= 1.4))
            throw MCPOperationError("scale: 1 to 1.4.");
        style.scale = *scale;
    }
    if (const auto radius = argDouble("corner_radius", operation))
        style.cornerRadius = *radius;
    if (const auto shadow = argBool("shadow", operation))
        style.shadow = *shadow;
    if (const auto dim = argBool("dim_rest", operation))
        style.dimsRest = *dim;
    else if (const auto dimAlias = argBool("dim", operation))
        style.dimsRest = *dimAlias;
    // A given scale has already passed its check; this limits one that came with the base.
    style.scale = std::clamp(style.scale, 1.0, 1.4);
    // fmax and fmin also turn a NaN radius of a damaged base into the nearer end.
    style.cornerRadius = std::fmin(std::fmax(style.cornerRadius, 0.0), 40.0);
    return style;
}

// Goes through the whole list even after a match, because a second match makes the prefix
// ambiguous. Hyphens are part of the compared text, so an id longer than eight characters must
// include them. The returned mark is a copy; changing it does not change the state.
Annotation MCPOperations::findMark(const Json& operation, const EditState& state)
{
    auto id = argString("mark_id", operation);
    if (!id)
        id = argString("id", operation);
    if (!id)
        throw MCPOperationError("Needs \"mark_id\".");
    const std::string prefix = lowered(*id);
    const Annotation* found = nullptr;
    int candidates = 0;
    for (const Annotation& mark : state.annotations) {
        const std::array<char, 36> text = lowerIDText(mark.id);
        if (std::string_view(text.data(), text.size()).starts_with(prefix)) {
            found = &mark;
            ++candidates;
        }
    }
    // The shortest accepted prefix has six characters, such as "3F2A9C".
    if (prefix.size() > 5 && candidates == 1)
        return *found;
    // This also covers a prefix of five characters or fewer that fits just one mark: it is
    // reported as not found, not as ambiguous.
    if (candidates < 2)
        throw MCPOperationError(sentence({ "No mark ", *id, "." }));
    throw MCPOperationError(sentence({ "mark_id ", *id, " matches several marks." }));
}

}
