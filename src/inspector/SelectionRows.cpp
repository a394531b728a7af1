/*
 * Builds the rows that the Selection section and its blocks stack up, so that their labels and
 * controls line up. Each function appends one horizontal row to the given stack and returns the
 * control, which the caller connects itself. The widgets belong to `parent`; the pointers returned
 * are for use, not for deleting.
 */
#include "inspector/SelectionRows.h"

#include "controls/InspectorLook.h"
#include "controls/SegmentedControl.h"
#include "controls/TextLabel.h"
#include "controls/ToggleSwitch.h"
#include "controls/ValueSlider.h"
#include "controls/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace pixoranda::SelectionRows {

SegmentedControl* addSegmented(QVBoxLayout& stack, const QString& label, const QStringList& titles, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new TextLabel(label, parent));
    // The stretch pushes the control to the trailing edge, whatever the label's length.
    row->addStretch(1);
    auto* control = new SegmentedControl(titles, label, parent);
    row->addWidget(control);
    stack.addLayout(row);
    return control;
}

// `label` is the visible title and `name` is handed to the slider, so a short "Size" can go with a
// fuller "Pop-out size".
Slider addSlider(QVBoxLayout& stack, const QString& label, double minimum, double maximum, const QString& name,
    std::optional<int> valueWidth, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* title = new TextLabel(label, parent);
    // One fixed width for the titles makes the sliders of successive rows start at the same place.
    title->setFixedWidth(labelWidth);
    row->addWidget(title);
    Slider made { new ValueSlider(minimum, maximum, name, parent), new TextLabel(parent) };
    row->addWidget(made.slider, 1);
    made.value->setFont(InspectorLook::readoutFont(12));
    // Aligned to the trailing edge, the digits keep their right end in place as the number gains
    // or loses a digit.
    made.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (valueWidth)
        made.value->setFixedWidth(*valueWidth);
    else // wide enough for the widest percent, so the slider keeps its length while dragged
        made.value->setMinimumWidth(made.value->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    row->addWidget(made.value);
    stack.addLayout(row);
    return made;
}

ToggleSwitch* addSwitch(QVBoxLayout& stack, const QString& label, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // A long label takes two lines rather than widen the column.
    auto* title = new WrappingLabel(label, parent);
    row->addWidget(title, 1);
    auto* toggle = new ToggleSwitch(label, parent);
    row->addWidget(toggle);
    stack.addLayout(row);
    return toggle;
}

void showOn(ToggleSwitch& toggle, bool on)
{
    // Blocks all of the switch's signals until the function returns, so a refresh cannot run a
    // listener that would write the value back to the model.
    const QSignalBlocker blocker(&toggle);
    toggle.setChecked(on);
}

}
