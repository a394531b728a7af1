#pragma once
#include "model/Json.h"

#include <string>
#include <string_view>

namespace pixoranda {

// Writes JSON text exactly as nlohmann's dump(indent, ' ', false, replace) does, only faster for
// what replies are made of: long texts (pictures in base64, pretty-printed tool results) are
// copied in runs instead of byte by byte. Invalid UTF-8 in a text is replaced, not an error.
// `indent` < 0 writes one line.
void appendJson(std::string& out, const Json& value, int indent = -1);
std::string writeJson(const Json& value, int indent = -1);
// The same, for a value that sits `level` containers deep in a text written around it.
void appendJsonAt(std::string& out, const Json& value, int indent, int level);
// One text as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view text);

}
