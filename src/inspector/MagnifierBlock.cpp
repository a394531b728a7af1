/*
 * Builds the segmented rows for a magnifier's lens and ties them to the model in both directions.
 * A chosen segment's index picks an option from one of the arrays below, and that option is
 * written to the model. On the way back, refresh() turns the mark's shown values into indices.
 * Titles, choices and selection all read the same arrays, so they agree on what each position
 * means.
 */
#include "inspector/MagnifierBlock.h"

#include "controls/SegmentedControl.h"
#include "editor/EditorModel.h"
#include "inspector/SelectionRows.h"
#include "inspector/SelectionValues.h"

#include <QVBoxLayout>

namespace pixoranda {

namespace {

using Look = LoupeStyle::Look;
using Shape = LoupeStyle::Shape;
using Placement = LoupeStyle::Placement;

// The order here is the order of the segments on screen, and the index a control reports is used
// directly as a position in the array.
constexpr std::array looks { Look::glass, Look::classic };
constexpr std::array shapes { Shape::circle, Shape::rounded };
constexpr std::array placements { Placement::callout, Placement::inPlace };

template <typename Option, std::size_t count>
QStringList titles(const std::array<Option, count>& options)
{
    QStringList list;
    for (const Option option : options)
        list << title(option);
    return list;
}

// An option that is not in the array gives the array's size, one past the last segment: 2 for a
// list of two.
template <typename Option, std::size_t count>
int indexOf(const std::array<Option, count>& options, Option option)
{
    return int(std::ranges::find(options, option) - options.begin());
}

}

MagnifierBlock::MagnifierBlock(EditorModel& model, const Annotation& mark, QWidget* parent)
    : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    m_look = SelectionRows::addSegmented(*stack, QStringLiteral("Look"), titles(looks), this);
    m_shape = SelectionRows::addSegmented(*stack, QStringLiteral("Shape"), titles(shapes), this);
    connect(m_look, &SegmentedControl::chosen, this, [&model](int index) {
        // Only the one field is assigned, so the style's other fields stay as they are.
        model.editLoupeStyle([look = looks[std::size_t(index)]](LoupeStyle& style) { style.look = look; });
    });
    connect(m_shape, &SegmentedControl::chosen, this, [&model](int index) {
        model.editLoupeStyle([shape = shapes[std::size_t(index)]](LoupeStyle& style) { style.shape = shape; });
    });
    // Decided once. The column puts the same answer in the section's key, so when it flips a new
    // section is made.
    if (SelectionValues::showsZoomRow(mark)) {
        QStringList zoomTitles;
        for (const double zoom : SelectionValues::zoomOptions)
            zoomTitles << SelectionValues::zoomTitle(zoom);
        m_zoom = SelectionRows::addSegmented(*stack, QStringLiteral("Zoom"), zoomTitles, this);
        connect(m_zoom, &SegmentedControl::chosen, this,
            [&model](int index) { model.setMagnification(SelectionValues::zoomOptions[std::size_t(index)]); });
    } else {
        m_placement = SelectionRows::addSegmented(*stack, QStringLiteral("Placement"), titles(placements), this);
        connect(m_placement, &SegmentedControl::chosen, this, [&model](int index) {
            model.editLoupeStyle([placement = placements[std::size_t(index)]](LoupeStyle& style) { style.placement = placement; });
        });
    }
    // Needs the rows above to exist, as m_look and m_shape are used without a null check.
    refresh(mark);
}

void MagnifierBlock::refresh(const Annotation& mark)
{
    const LoupeStyle shown = SelectionValues::shownLoupe(mark);
    m_look->showSelected(indexOf(looks, shown.look));
    m_shape->showSelected(indexOf(shapes, shown.shape));
    if (m_placement)
        m_placement->showSelected(indexOf(placements, shown.placement));
    if (m_zoom)
        m_zoom->showSelected(SelectionValues::shownZoomIndex(mark));
}

}
