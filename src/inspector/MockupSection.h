#pragma once
#include "inspector/SectionView.h"

#include <array>

class QLabel;
class QPushButton;

namespace pixoranda {

class EditorModel;
class InspectorCard;
class SectionHeader;
class ValueSlider;

// The 3D tilt: its own header with the switch, and, only while the tilt is on, a card with the
// perspective and the three angles and "Reset".
class MockupSection final : public SectionView {
    Q_OBJECT
public:
    static constexpr int rowCount = 4;
    MockupSection(EditorModel& model, QWidget* parent);

    QString revealID() const override { return QStringLiteral("3D Mockup"); }
    bool revealsOn() const override;
    void refresh() override;

    SectionHeader* header() const { return m_header; }
    InspectorCard* card() const { return m_card; }
    ValueSlider* slider(int row) const { return m_sliders.at(std::size_t(row)); }
    QLabel* readout(int row) const { return m_readouts.at(std::size_t(row)); }
    QPushButton* resetButton() const { return m_reset; }

private:
    EditorModel& m_model;
    SectionHeader* m_header;
    InspectorCard* m_card;
    std::array<ValueSlider*, rowCount> m_sliders {};
    std::array<QLabel*, rowCount> m_readouts {};
    QPushButton* m_reset;
};

}
