#include "inspector/SwatchGrid.h"

#include "inspector/BackgroundChoices.h"
#include "inspector/SwatchCell.h"
#include "inspector/SwatchImage.h"

#include <QGridLayout>

namespace pixoranda {

SwatchGrid::SwatchGrid(std::optional<int> swatchSide, int spacing, QWidget* parent)
    : QWidget(parent)
    , m_side(swatchSide)
    , m_grid(new QGridLayout(this))
{
    // The cells are as large as their rings, which reach 3 points past the swatches on every side.
    const int inset = SwatchCell::ringInset;
    m_grid->setContentsMargins(-inset, -inset, -inset, -inset);
    m_grid->setSpacing(spacing - 2 * inset);
    if (m_side)
        m_grid->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

SwatchCell* SwatchGrid::cell(int index) const
{
    for (SwatchCell* cell : m_cells)
        if (cell->index() == index)
            return cell;
    return nullptr;
}

void SwatchGrid::showChoices(const FrameStyle& style, const std::vector<int>& indexes)
{
    // The cells stay where they are and change what they show, so a choice moving to the front
    // of the recents lays nothing out again; only a longer or shorter list adds or removes cells.
    const std::size_t count = indexes.size();
    const bool resized = count != m_cells.size();
    while (m_cells.size() > count) {
        SwatchCell* cell = m_cells.back();
        m_cells.pop_back();
        m_grid->removeWidget(cell);
        cell->hide();
        cell->deleteLater(); // maybe the one whose click is being delivered
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i < m_cells.size()) {
            m_cells[i]->setChoice(style, indexes[i]);
            continue;
        }
        auto* cell = new SwatchCell(style, indexes[i], m_side, this);
        connect(cell, &SwatchCell::clicked, this, [this, cell] { emit chosen(cell->index()); });
        m_cells.push_back(cell);
    }
    if (resized)
        place();
    const int current = BackgroundChoices::currentIndex(style);
    for (SwatchCell* cell : m_cells)
        cell->setRinged(cell->index() == current);
}

void SwatchGrid::setTrailing(QWidget* widget)
{
    m_trailing = widget;
    widget->setParent(this);
    place();
}

void SwatchGrid::place()
{
    std::vector<QWidget*> widgets(m_cells.begin(), m_cells.end());
    if (m_trailing)
        widgets.push_back(m_trailing);
    for (QWidget* widget : widgets)
        m_grid->removeWidget(widget);
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        m_grid->addWidget(widgets[i], int(i) / columns, int(i) % columns);
        widgets[i]->show();
    }
    if (!m_side)
        for (int column = 0; column < columns; ++column)
            m_grid->setColumnStretch(column, 1);
}

}
