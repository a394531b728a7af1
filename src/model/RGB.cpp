/*
 * Converts colours to and from JSON; all three fields are read before `c` changes.
 */
#include "model/RGB.h"

namespace pixoranda {

void to_json(Json& j, const RGB& c) { j = Json { { "r", c.r }, { "g", c.g }, { "b", c.b } }; }

void from_json(const Json& j, RGB& c)
{
    c = { requiredField<double>(j, "r"), requiredField<double>(j, "g"), requiredField<double>(j, "b") };
}

}
