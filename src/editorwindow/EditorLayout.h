#pragma once

namespace pixoranda::EditorLayout {

// Fixed sizes of the editor window's chrome, in points at any zoom.
inline constexpr int headerHeight = 56;
inline constexpr int inspectorWidth = 264;
inline constexpr int minimumWidth = 1000;
inline constexpr int minimumHeight = 600;

}
