#pragma once
#include "model/Geometry.h"

#include <cstdint>

namespace pixoranda {

// One window whose element tree a capture walks, chosen from the window list: front to back,
// not covered by windows in front of it.
struct AXWindowTarget {
    std::int32_t pid = 0;
    Rect bounds;    // global top-left points, the window's outer frame
    int layer = 0;  // 1, 2, 3, … from the front window backwards; 0 for a single-window capture

    friend bool operator==(const AXWindowTarget&, const AXWindowTarget&) = default;
};

}
