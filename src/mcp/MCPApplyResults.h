#pragma once
// The parts of an apply_operations answer that are made from the batch alone: whether it gets a
// picture, the plain-language line of each operation and the list of marks.
#include "mcp/MCPOperations.h"
#include "model/Capture.h"
#include "model/Json.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pixoranda {

enum class PreviewMode { none, small, full };

std::string_view previewModeName(PreviewMode mode);
// The longest side of the picture a mode sends; 0 for none.
int previewModeSide(PreviewMode mode);

// The mode the "preview" argument (null when absent) chooses; automatic gives a small picture
// when something failed or could look off, none when every mark sits on a detected element.
PreviewMode previewMode(const Json* argument, std::span<const Json> operations, std::span<const MCPOperationResult> results);
// Whether the argument itself chose no picture (false, "none", "off", "false").
bool previewTurnedOff(const Json* argument);
// Every target of the operation names a detected element, and no free position is given.
bool placesOnElements(const Json& operation);

// "✓ Box on “Save”", "✗ Crop on a chosen spot: crop: the area is too small." …
std::string stepLine(std::size_t index, const Json& operation, const Capture& capture, std::span<const MCPOperationResult> results);
std::vector<std::string> stepLines(std::span<const Json> operations, std::span<const MCPOperationResult> results, const Capture& capture);

// The marks an agent sees: every mark not attached to another, in drawing order.
Json markList(const EditState& state);

}
