#pragma once
#include <QObject>
#include <chrono>
#include <functional>

namespace pixoranda {

// A wait on the GUI thread that does not block it: looks at once, then every `interval` until the
// limit has passed, and once more after it; reports once whether the condition came to hold. Stops
// without reporting when `context` is destroyed.
void pollUntil(QObject* context, std::function<bool()> condition, std::chrono::milliseconds limit,
               std::function<void(bool held)> done, std::chrono::milliseconds interval = std::chrono::milliseconds(120));

}
