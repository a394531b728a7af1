#pragma once
#include <QString>
#include <string_view>

namespace pixoranda {

// The system log of this platform: one line on standard error, the component's prefix first.
// Written with a single write() so that lines from several threads never interleave.
void logLine(std::string_view prefix, std::string_view message);
void logLine(std::string_view prefix, const QString& message);

}
