#pragma once
#include "inspector/SectionView.h"
#include "model/DeviceFrame.h"

#include <array>

class QLabel;

namespace pixoranda {

class DeviceChip;
class EditorModel;
class InfoButton;
class InspectorCard;
class SegmentedPicker;
class ToggleSwitch;
class ValueSlider;

// The MacBook, iPhone or iPad frame, with its own header and switch. It comes in two variants,
// fixed when it is made: for the selected picture layer (the picture's own device, in its style)
// or for the screenshot (the editor's device settings). The section list shows another one when
// the variant or the selected layer changes.
class DeviceFrameSection final : public SectionView {
    Q_OBJECT
public:
    enum class Variant { screenshot, picture };

    DeviceFrameSection(EditorModel& model, Variant variant, QWidget* parent);

    // The picture variant exactly when a picture layer is selected whose picture still loads.
    static Variant variantFor(const EditorModel& model);
    // The shape the chips are fitted to: the layer picture's pixels, or the shot's cropped points.
    static Size measuredShape(const EditorModel& model, Variant variant);

    QString revealID() const override { return QStringLiteral("Device Frame"); }
    bool revealsOn() const override;
    void refresh() override;

    Variant variant() const { return m_variant; }
    ToggleSwitch* toggle() const { return m_switch; }
    InfoButton* infoButton() const { return m_info; }
    QLabel* pictureHint() const { return m_hint; }
    InspectorCard* deviceCard() const { return m_deviceCard; }
    DeviceChip* chip(DeviceFrame::Kind kind) const { return m_chips.at(std::size_t(kind)); }
    InspectorCard* phoneCard() const { return m_phoneCard; }
    SegmentedPicker* statusBar() const { return m_statusBar; }
    InfoButton* statusBarInfo() const { return m_statusBarInfo; }
    QWidget* scrollRow() const { return m_scrollRow; }
    ValueSlider* scroll() const { return m_scroll; }

private:
    // The device shown: the layer's, or the editor's while it is on.
    std::optional<DeviceFrame::Kind> shownDevice() const;
    DeviceFrame::StatusBarMode shownStatusBar() const;
    void chipClicked(DeviceFrame::Kind kind);
    void buildPhoneCard();

    EditorModel& m_model;
    Variant m_variant;
    ToggleSwitch* m_switch;
    InfoButton* m_info;
    QLabel* m_hint = nullptr;
    InspectorCard* m_deviceCard;
    std::array<DeviceChip*, DeviceFrame::allKinds.size()> m_chips {};
    InspectorCard* m_phoneCard;
    SegmentedPicker* m_statusBar = nullptr;
    InfoButton* m_statusBarInfo = nullptr;
    QWidget* m_scrollRow = nullptr;
    ValueSlider* m_scroll = nullptr;
};

}
