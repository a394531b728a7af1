#pragma once
#include "inspector/ModelSection.h"

#include <array>

class QAbstractButton;
class QLabel;

namespace pixoranda {

class IconButton;
class ValueSlider;
class ZoomChip;

// How large the editor shows the picture: out and in by a step, a slider over 25 % to 400 % and
// three chips for fitting, 100 % and 200 %. The shown zoom is the zoom, or the fit scale while
// the picture fits.
class ZoomSection final : public ModelSection {
    Q_OBJECT
public:
    ZoomSection(EditorModel& model, QWidget* parent);
    IconButton* zoomOut() const { return m_out; }
    IconButton* zoomIn() const { return m_in; }
    ValueSlider* slider() const { return m_slider; }
    QLabel* readout() const { return m_readout; }
    // "Fit", "100%", "200%".
    QAbstractButton* chip(int index) const;
    bool chipSelected(int index) const;

protected:
    void refreshContent() override;

private:
    IconButton* m_out;
    ValueSlider* m_slider;
    IconButton* m_in;
    QLabel* m_readout;
    std::array<ZoomChip*, 3> m_chips {};
};

}
