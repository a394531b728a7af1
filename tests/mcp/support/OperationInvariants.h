#pragma once
#include "mcp/MCPOperations.h"

#include <string>

namespace pixoranda::testing {

// Applies the operations one at a time to `state` and checks what must hold for any input: one
// result per operation at its index, a failed operation leaves the state as it was, and every
// number a mark stores is finite. Returns what broke, or an empty text.
std::string checkOperationInvariants(const MCPOperations& operations, const Json& list, EditState& state);

}
