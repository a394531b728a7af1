#pragma once
#include "model/FrameStyle.h"

#include <QWidget>
#include <optional>
#include <vector>

class QGridLayout;

namespace pixoranda {

class SwatchCell;

// Six columns of backdrop swatches, the chosen one ringed, optionally followed by one more widget
// of the caller's (kept across rebuilds). Cells are made again only when what they would show
// changes; a new ring alone repaints two cells.
class SwatchGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int columns = 6;

    // `swatchSide` fixes the swatches' side (points); none shares the width among the columns.
    // `spacing` is between the swatches themselves; the rings reach into it.
    SwatchGrid(std::optional<int> swatchSide, int spacing, QWidget* parent = nullptr);

    // The swatches of the style's choices, in order; the style's current index is ringed.
    void showChoices(const FrameStyle& style, const std::vector<int>& indexes);
    // Goes after the last swatch; the grid takes it over.
    void setTrailing(QWidget* widget);
    const std::vector<SwatchCell*>& cells() const { return m_cells; }
    SwatchCell* cell(int index) const;

signals:
    void chosen(int index);

private:
    void place();

    std::optional<int> m_side;
    QGridLayout* m_grid;
    std::vector<SwatchCell*> m_cells;
    QWidget* m_trailing = nullptr;
};

}
