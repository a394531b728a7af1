#pragma once
#include "model/Annotation.h"
#include "model/Capture.h"
#include "model/Json.h"

#include <QImage>
#include <optional>
#include <string>
#include <string_view>

namespace pixoranda {

// One mark as results list it: "mark_id", "type", "layer", "color", and "text" and "number" when
// the mark has them. A text mark's colour is its text style's hex, else the palette name; any
// other mark's its own hex, else the palette name.
Json markJSON(const Annotation& mark);

// Where an operation acted, for its step line: the element's title, description or value (the
// first that is not empty, cut to 40 characters) in typographic quotes, "element <id>" when the
// element has none or is not in the capture, "a chosen spot" for a "rect" or "point", else none.
std::optional<std::string> describeTarget(const Json* target, const Capture& capture);

// A text as JSON, or null when there is none.
Json optionalText(const std::optional<QString>& text);

// The first `limit` user-perceived characters of a text: a cut never splits an emoji, a letter
// and its accents, or a surrogate pair.
QString firstCharacters(const QString& text, int limit);

}
