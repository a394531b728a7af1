/*
 * Builds the rows for the selected mark's kind and keeps them showing that mark.
 * SelectionValues::rows decides which rows there are; the constructor makes just those controls
 * and leaves the other pointers null, and refreshContent goes by these nulls to know what to
 * update. Edits run from a control's signal to a model operation, and the new value returns with
 * the next refresh. A refresh does nothing once the selection is empty or of another kind.
 */
#include "inspector/SelectionSection.h"

#include "controls/ColorDot.h"
#include "controls/ColorWellView.h"
#include "controls/InspectorLook.h"
#include "controls/RotateControls.h"
#include "controls/SegmentedControl.h"
#include "editor/EditorModel.h"
#include "inspector/MagnifierBlock.h"
#include "inspector/PictureBlock.h"
#include "inspector/PopOutBlock.h"
#include "inspector/SelectionRows.h"
#include "inspector/SelectionValues.h"
#include "platform/SymbolIcons.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QSignalBlocker>

namespace pixoranda {

namespace {

using Row = SelectionValues::Row;

const QColor destructiveColor = QColor(255, 59, 48);

// The delete button's symbol, drawn once for the process: the section is made again whenever
// another mark is selected. Never destroyed, so no pixmap outlives the application.
const QIcon& trashIcon()
{
    // Made on the first call, which has to come after the application object exists, because
    // pixmaps need it.
    static const QIcon* const icon = [] {
        auto* made = new QIcon;
        // One pixmap for standard screens and one for screens of double density; QIcon picks the
        // one that suits.
        for (const double ratio : { 1.0, 2.0 })
            made->addPixmap(SymbolIcons::pixmap(QStringLiteral("trash"), 12, ratio, destructiveColor));
        return made;
    }();
    return *icon;
}

}

SelectionSection::SelectionSection(EditorModel& model, const Annotation& mark, QWidget* parent)
    : ModelSection(model, { QStringLiteral("Selection"), QStringLiteral("cursorarrow.rays"), false, {} }, std::nullopt, parent)
    , m_kind(mark.kind)
{
    // Each case appends to the content, so the order of this list is the order on screen. The
    // switch has no default: a new Row value without a case adds nothing.
    for (const Row row : SelectionValues::rows(mark.kind)) {
        switch (row) {
        case Row::color:
            addColorRow();
            break;
        case Row::arrowStyle:
            m_arrowStyle = SelectionRows::addSegmented(*content(), QStringLiteral("Style"),
                { QStringLiteral("Straight"), QStringLiteral("Curved") }, this);
            // Replaces the name addSegmented took from the visible label, since "Style" alone does
            // not say whose style it is.
            m_arrowStyle->setAccessibleName(QStringLiteral("Arrow style"));
            // Index 1 is "Curved" by the order of the titles above; refreshContent uses the same
            // mapping the other way round.
            connect(m_arrowStyle, &SegmentedControl::chosen, this, [this](int index) { this->model().setCurvedArrows(index == 1); });
            break;
        case Row::line: {
            QStringList titles;
            // The titles follow the order of allStrokeWeights, so a segment's index is also the
            // index of its weight. The lambda below and refreshContent both rely on this.
            for (const StrokeWeight weight : allStrokeWeights)
                titles << SelectionValues::weightTitle(weight);
            m_line = SelectionRows::addSegmented(*content(), QStringLiteral("Line"), titles, this);
            connect(m_line, &SegmentedControl::chosen, this,
                [this](int index) { this->model().setWeight(allStrokeWeights[std::size_t(index)]); });
            break;
        }
        case Row::magnifier:
            m_magnifier = new MagnifierBlock(model, mark, this);
            content()->addWidget(m_magnifier);
            break;
        case Row::popOut:
            // The block is made without the mark and gets its values with the first refresh.
            m_popOut = new PopOutBlock(model, this);
            content()->addWidget(m_popOut);
            break;
        case Row::picture:
            m_picture = new PictureBlock(model, this);
            content()->addWidget(m_picture);
            break;
        case Row::rotation:
            m_rotation = new RotateControls(mark.effectiveRotation(), this);
            content()->addWidget(m_rotation);
            connect(m_rotation, &RotateControls::rotationRequested, this, [this](double degrees) { this->model().setRotation(degrees); });
            break;
        case Row::deleteButton:
            addDeleteButton(mark.kind);
            break;
        }
    }
}

// Makes seven palette dots and a well for any other colour. The dots and the well are always made
// together, which lets refreshContent test the well alone.
void SelectionSection::addColorRow()
{
    auto* row = new QHBoxLayout;
    // The dots' rings reach into the spacing, as far as the spacing between their circles.
    row->setSpacing(0);
    row->setContentsMargins(0, 2, 0, 2);
    for (std::size_t i = 0; i < m_dots.size(); ++i) {
        // m_dots and paletteRow share their indices, so the palette needs at least as many entries
        // as there are dots. The colour is copied into the lambda below, as the loop variable is
        // gone by the time of a click.
        const AnnotationColor color = SelectionValues::paletteRow[i];
        m_dots[i] = new ColorDotButton(color, dotDiameter, this);
        // The dots keep their size, so the well is the one to give way when the row gets narrow.
        m_dots[i]->setFixedSize(m_dots[i]->sizeHint());
        row->addWidget(m_dots[i]);
        connect(m_dots[i], &ColorDotButton::clicked, this, [this, color] { this->model().pickColor(color); });
    }
    // Blue is just the starting colour; refreshContent puts in the mark's own.
    m_well = new ColorWellView(paletteColor(AnnotationColor::blue), this);
    // 44 points wide; narrower while the column's scroll bar takes its width, so that the row
    // never pushes the column wider than its viewport.
    m_well->setMinimumSize(28, 24);
    m_well->setMaximumSize(44, 24);
    m_well->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_well->setToolTip(QStringLiteral("Any colour"));
    row->addWidget(m_well);
    connect(m_well, &ColorWellView::colorChosen, this, [this](const Color& color) { this->model().pickCustomColor(color); });
    content()->addLayout(row);
}

void SelectionSection::addDeleteButton(AnnotationKind kind)
{
    m_delete = InspectorLook::smallButton(SelectionValues::deleteTitle(kind), this);
    m_delete->setIcon(trashIcon());
    m_delete->setIconSize(QSize(12, 12));
    // Changes the text colour in a copy of the button's palette, so the other colours stay as they
    // were. The red matches the one the icon is drawn in.
    QPalette palette = m_delete->palette();
    palette.setColor(QPalette::ButtonText, destructiveColor);
    m_delete->setPalette(palette);
    auto* row = new QHBoxLayout;
    row->addWidget(m_delete);
    row->addStretch(1);
    content()->addLayout(row);
    connect(m_delete, &QPushButton::clicked, this, [this] { this->model().deleteSelection(); });
}

// Brings the existing controls up to the selected mark's values. Two marks of the same kind have
// passed the check below alike, so the values may be those of a mark other than the one the
// section was made with.
void SelectionSection::refreshContent()
{
    const std::optional<Annotation> mark = model().selectedAnnotation();
    // Another mark or none: the column is about to make the section again.
    if (!mark || mark->kind != m_kind)
        return;
    if (m_well) {
        // Empty for a mark with a custom colour. An empty value equals no dot's colour, so every
        // dot is then set to unchecked.
        const std::optional<AnnotationColor> chosen = SelectionValues::chosenDot(*mark);
        for (ColorDotButton* dot : m_dots) {
            // Setting the check from here must not look like a choice by the user, so the dot's
            // signals are held back for the moment.
            const QSignalBlocker blocker(dot);
            dot->setChecked(chosen == dot->color());
        }
        // The well shows the mark's colour in either case, also when a dot is checked.
        m_well->setColor(mark->displayColor());
    }
    if (m_arrowStyle)
        m_arrowStyle->showSelected(SelectionValues::showsCurved(*mark) ? 1 : 0);
    // Turns the weight back into its position in allStrokeWeights, which is the index of its
    // segment. A mark without a weight selects medium.
    if (m_line)
        m_line->showSelected(int(std::ranges::find(allStrokeWeights, SelectionValues::shownWeight(*mark)) - allStrokeWeights.begin()));
    if (m_magnifier)
        m_magnifier->refresh(*mark);
    if (m_popOut)
        m_popOut->refresh(*mark);
    if (m_picture)
        m_picture->refresh(*mark);
    // The constructor gave the control its first angle; later changes to the mark's rotation
    // arrive here.
    if (m_rotation)
        m_rotation->showAngle(mark->effectiveRotation());
}

}
