#pragma once
#include <optional>

namespace pixoranda {

// Seconds since the user last pressed a key or moved the pointer, in any application: the X
// server's screen-saver idle counter. Absent when X is not available.
std::optional<double> secondsSinceLastInput();

}
