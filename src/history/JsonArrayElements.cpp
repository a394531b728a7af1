/*
 * Recovers the complete objects and arrays from the text of a JSON array, even one cut short or
 * damaged in places, by finding each element's brackets and parsing it on its own.
 */
#include "history/JsonArrayElements.h"

#include <optional>

namespace pixoranda {

namespace {

std::optional<Json> parseElement(const char* begin, const char* end, int maxDepth)
{
    try {
        return Json::parse(begin, end, [maxDepth](int depth, Json::parse_event_t, Json&) {
            if (depth > maxDepth)
                throw JsonError("nested too deeply");
            return true;
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}

// Elements that are plain numbers, strings or literals are passed over, as only brackets mark an
// element. For [{"a":1}, 5, {"b": the result is just {"a":1}.
std::vector<Json> wholeArrayElements(const QByteArray& text, int maxDepth)
{
    std::vector<Json> elements;
    const char* const data = text.constData();
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size && isSpace(data[at]))
        ++at;
    if (at == size || data[at] != '[')
        return elements;
    // Only the brackets outside strings count; an element starts at a bracket of depth 0 and ends
    // at the one that brings the depth back to 0.
    int depth = 0;
    qsizetype start = 0;
    // Both flags keep a bracket or an escaped quote within a string from being taken for
    // structure.
    bool inString = false;
    bool escaped = false;
    for (++at; at < size; ++at) {
        const char c = data[at];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (depth == 0)
                start = at;
            // Too deep a nesting ends the scan, but elements already found are kept.
            if (++depth > maxDepth)
                return elements;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return elements; // the array's own end
            // Bracket kinds are not matched here: {] also returns to depth 0, then fails to parse
            // and is dropped while the scan goes on.
            if (--depth == 0)
                if (std::optional<Json> element = parseElement(data + start, data + at + 1, maxDepth))
                    elements.push_back(std::move(*element));
        }
    }
    return elements;
}

}
