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
    bool same = indexes.size() == m_cells.size();
    for (std::size_t i = 0; same && i < indexes.size(); ++i)
        same = m_cells[i]->index() == indexes[i]
            && m_cells[i]->key() == SwatchCache::key(BackgroundChoices::swatchStyle(style, indexes[i]));
    if (!same) {
        for (SwatchCell* cell : m_cells) {
            m_grid->removeWidget(cell);
            cell->hide();
            cell->deleteLater(); // maybe the one whose click is being delivered
        }
        m_cells.clear();
        for (const int index : indexes) {
            auto* cell = new SwatchCell(style, index, m_side, this);
            connect(cell, &SwatchCell::clicked, this, [this, index] { emit chosen(index); });
            m_cells.push_back(cell);
        }
        place();
    }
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
    int position = 0;
    const auto put = [&](QWidget* widget) {
        m_grid->addWidget(widget, position / columns, position % columns);
        widget->show();
        ++position;
    };
    for (SwatchCell* cell : m_cells)
        put(cell);
    if (m_trailing) {
        m_grid->removeWidget(m_trailing);
        put(m_trailing);
    }
    if (!m_side)
        for (int column = 0; column < columns; ++column)
            m_grid->setColumnStretch(column, 1);
}

}
