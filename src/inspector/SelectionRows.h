#pragma once
// The row layouts the Selection section's blocks share: a label, flexible space and a segmented
// control; a label in a 64-point box, a slider and its value text; a label across the width and a
// switch after it.
#include <QStringList>
#include <optional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace pixoranda {

class SegmentedControl;
class ToggleSwitch;
class ValueSlider;

namespace SelectionRows {

inline constexpr int labelWidth = 64;
inline constexpr int cornerTextWidth = 26;

// The control's accessibility name is the label, which it does not show itself.
SegmentedControl* addSegmented(QVBoxLayout& stack, const QString& label, const QStringList& titles, QWidget* parent);

struct Slider {
    ValueSlider* slider;
    QLabel* value;
};
// The value text in a box of `valueWidth` points aligned to its trailing edge, or on one line as
// wide as it needs without one.
Slider addSlider(QVBoxLayout& stack, const QString& label, double minimum, double maximum, const QString& name,
    std::optional<int> valueWidth, QWidget* parent);

ToggleSwitch* addSwitch(QVBoxLayout& stack, const QString& label, QWidget* parent);
// Shows the value without reporting it.
void showOn(ToggleSwitch& toggle, bool on);

}

}
