#pragma once
#include "model/Json.h"

#include <QImage>
#include <optional>
#include <string>
#include <string_view>

namespace pixoranda {

// The content items every tool result is made of.

// {"type": "text", "text": the value as JSON, indented by 2 with sorted keys}.
Json textContent(const Json& value);
// The same item for a value already written in that form (JsonTextWriter).
Json writtenTextContent(std::string text);

// {"type": "image", "data": base64, "mimeType": …} of the picture, its longest side scaled down to
// `maxSide` when it is longer. PNG while it stays under 900,000 bytes, else JPEG at quality 0.85.
// Nothing when neither encoder gives data: callers leave the item out rather than send an empty
// picture.
std::optional<Json> imageContent(const QImage& image, int maxSide);

// {"content": [text content of the message], "isError": true}.
Json errorResult(std::string_view message);

}
