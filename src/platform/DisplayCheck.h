#pragma once
#include <optional>
#include <string>
#include <vector>

namespace pixoranda {

// Qt aborts the process when its X platform finds no display to connect to. Asked before the
// application object exists: the one line to print instead, saying what was tried and how to set a
// display; none when the X display answers or Qt was asked for another platform (QT_QPA_PLATFORM
// or "-platform"). "-display" on the command line is honoured as Qt honours it.
std::optional<std::string> missingXDisplayMessage(const std::vector<std::string>& arguments);

}
