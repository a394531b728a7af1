#pragma once
#include "model/Json.h"

#include <QByteArray>
#include <vector>

namespace pixoranda {

// The elements of a JSON array that are whole in a text that may not be (cut short, or with a few
// bad bytes): each object or array at the top level of the array is parsed on its own, one that
// does not parse is left out, and the scan stops where the text ends or the array closes. Nothing
// nested deeper than `maxDepth` is parsed. For a stored list whose file was damaged, so that the
// entries before (and around) the damage are not lost with it.
std::vector<Json> wholeArrayElements(const QByteArray& text, int maxDepth);

}
