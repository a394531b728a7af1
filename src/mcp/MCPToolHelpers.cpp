/*
 * Builds the small pieces of JSON and text that tool results are put together from: mark rows,
 * nullable texts and the phrase for where an operation acted. The functions keep no state and only
 * read what they are given. Text is cut while it is still a QString and turned into UTF-8
 * afterwards, so a cut can't land inside a byte sequence.
 */
#include "mcp/MCPToolHelpers.h"

#include "mcp/ToolArguments.h"
#include "model/AnnotationColor.h"
#include "model/AnnotationKind.h"

#include <QTextBoundaryFinder>

namespace pixoranda {

namespace {

// Counts the text alone: the quotes come on top, and no ellipsis shows that something was cut.
constexpr int targetTitleLimit = 40;

std::string utf8(const QString& text) { return text.toStdString(); }

std::string markColor(const Annotation& mark)
{
    // A text mark's own colorHex is passed over even when it is set.
    if (mark.kind == AnnotationKind::text) {
        if (mark.textStyle && mark.textStyle->colorHex)
            return utf8(*mark.textStyle->colorHex);
    } else if (mark.colorHex) {
        return utf8(*mark.colorHex);
    }
    return std::string(rawValue(mark.color));
}

// The element's first usable text: title, description, then value.
std::optional<QString> elementText(const UIElementSnapshot& element)
{
    for (const std::optional<QString>* text : { &element.title, &element.elementDescription, &element.value })
        if (*text && !(*text)->isEmpty())
            return **text;
    return std::nullopt;
}

}

Json optionalText(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

QString firstCharacters(const QString& text, int limit)
{
    // No text has more characters than UTF-16 units: a short one needs no cutting.
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (count < limit) {
        // The text ran out first: it has more UTF-16 units than the limit but not more characters,
        // as with a row of emoji.
        if (finder.toNextBoundary() < 0)
            return text;
        ++count;
    }
    // With limit 2, "e", a combining accent, "a" and "b" are four units; the boundaries fall at 2
    // and 3, so three units are kept.
    return text.left(finder.position());
}

Json markJSON(const Annotation& mark)
{
    Json row {
        { "mark_id", uuidString(mark.id) },
        { "type", rawValue(mark.kind) },
        { "layer", mark.onCanvas.value_or(false) ? "background" : "screenshot" },
        { "color", markColor(mark) },
    };
    // Presence is tested, not content: an empty text or the number 0 is still listed.
    if (mark.text)
        row["text"] = utf8(*mark.text);
    if (mark.number)
        row["number"] = *mark.number;
    return row;
}

std::optional<std::string> describeTarget(const Json* target, const Capture& capture)
{
    if (!target || !target->is_object())
        return std::nullopt;
    if (const Json* element = argAny("element", *target); element && element->is_number()) {
        // Read as argInt reads it: a number past the 64-bit range is never cast to an integer.
        const std::optional<std::int64_t> id = argInt("element", *target);
        if (id) {
            for (const UIElementSnapshot& snapshot : capture.elements) {
                if (snapshot.id != *id)
                    continue;
                // A matching element without text leaves the loop and is named by its id below.
                if (const std::optional<QString> text = elementText(snapshot))
                    return utf8(QStringLiteral("“") + firstCharacters(*text, targetTitleLimit) + QStringLiteral("”"));
                break;
            }
            return "element " + std::to_string(*id);
        }
        return "element " + element->dump();
    }
    if (target->contains("rect") || target->contains("point"))
        return "a chosen spot";
    return std::nullopt;
}

}
