#pragma once
#include "mcp/EditState.h"
#include "mcp/MCPOperations.h"
#include "model/Capture.h"

#include <memory>
#include <vector>

namespace pixoranda::testing {

// A capture of `pixelWidth` × `pixelHeight` pixels at two pixels per point, with the given element
// frames (unit rects) as elements 0, 1, 2, …
std::shared_ptr<const Capture> captureWithElements(int pixelWidth, int pixelHeight, const std::vector<Rect>& frames);

MCPOperations operationsOn(std::shared_ptr<const Capture> capture);

// The state of a new document of the capture, backdrop off.
EditState plainState(const Capture& capture);

// Applies a list given as JSON text.
std::vector<MCPOperationResult> applyText(const MCPOperations& operations, const char* json, EditState& state);

}
