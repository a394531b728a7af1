#pragma once
#include <string>

namespace pixoranda {

// The server instructions of the initialize result: how an assistant should work with the tools.
// The formats it offers are the ones this system's encoders can write.
const std::string& mcpServerInstructions();

}
