/*
 * Lays out one checkable button per segment and lets an exclusive QButtonGroup keep a single one
 * checked. A user's click leaves through the group's idClicked as `chosen`, while showSelected
 * sets the value from outside without raising it.
 */
#include "inspector/SegmentedPicker.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace pixoranda {

namespace {

// As wide as its title: the style's push buttons are at least 80 pixels wide, which would push a
// three-way choice out of the inspector's column.
class SegmentButton final : public QPushButton {
public:
    using QPushButton::QPushButton;
    // The 20 pixels are the padding for both sides of the title together. The minimum is the same
    // size, so a layout does not squeeze the title.
    QSize sizeHint() const override
    {
        const QSize natural = QPushButton::sizeHint();
        return QSize(fontMetrics().horizontalAdvance(text()) + 20, natural.height());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

}

SegmentedPicker::SegmentedPicker(const QString& name, const std::vector<Segment>& segments, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setAccessibleName(name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const Segment& segment : segments) {
        auto* button = new SegmentButton(segment.title, this);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        row->addWidget(button, 1);
        // The id must not be -1, which makes QButtonGroup assign one of its own.
        m_group->addButton(button, segment.id);
    }
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
}

void SegmentedPicker::showSelected(int id)
{
    QAbstractButton* button = m_group->button(id);
    // An unknown id has no button and leaves the current choice as it is.
    if (!button || button->isChecked())
        return;
    // setChecked raises no idClicked, but it would raise the group's toggle signals; the blocker
    // holds those back too. The previous segment is still unchecked.
    const QSignalBlocker blocker(m_group);
    button->setChecked(true);
}

}
