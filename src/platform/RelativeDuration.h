#pragma once
#include <QString>
#include <chrono>

namespace pixoranda {

// A span of time in its two largest units, in words: "2 hours, 5 minutes", "3 days, 1 hour",
// "1 minute", "0 seconds". Negative spans count as none.
QString relativeDuration(std::chrono::seconds span);

}
