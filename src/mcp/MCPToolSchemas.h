#pragma once
#include "model/Json.h"

#include <string>
#include <string_view>

namespace pixoranda {

// What the model reads about each tool: its description and the input schema of its arguments
// (types, choices and one-line hints; defaults and ranges are the handlers' own and live in the
// descriptions). Empty for a name that is not a tool.
std::string toolDescription(std::string_view name);
Json toolInputSchema(std::string_view name);

}
