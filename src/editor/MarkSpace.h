#pragma once

namespace pixoranda {

// Where a mark lies: on the screenshot, or on the canvas around it (a mark whose `onCanvas` is
// true). Each space has its own unit coordinates, so every rule that converts a mark to points asks
// which space it is in.
enum class MarkSpace { shot, canvas };

}
