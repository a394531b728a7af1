#pragma once
#include "inspector/SectionView.h"
#include "model/AnnotationColor.h"
#include "model/TextStyle.h"

#include <array>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;

namespace pixoranda {

class ColorDotButton;
class ColorWellView;
class EditorModel;
class InspectorSection;
class RotateControls;
class TextStyleToggle;
class ValueSlider;

namespace FontMenus {
class Family;
class Weight;
}

// The inspector's one section while text is edited: the open draft, or the selected text mark.
// It keeps no state of its own: every refresh reads the current style and colours from the model,
// and every control makes one model call with the whole style changed in one field. The highlight
// and rotation controls show only for a committed, selected text, never while a draft is open.
// Its controls take the keyboard focus only from Tab, so using them while typing leaves the keys
// in the text.
class TextInspector final : public SectionView {
    Q_OBJECT
public:
    TextInspector(EditorModel& model, QWidget* parent = nullptr);

    QString revealID() const override { return QStringLiteral("TextInspector"); }
    void refresh() override;

    InspectorSection* section() const { return m_section; }
    FontMenus::Family* familyMenu() const { return m_family; }
    FontMenus::Weight* weightMenu() const { return m_weight; }
    ValueSlider* sizeSlider() const { return m_sizeSlider; }
    QLabel* sizeReadout() const { return m_sizeReadout; }
    QSpinBox* sizeStepper() const { return m_sizeStepper; }
    const std::vector<ColorDotButton*>& swatches() const { return m_swatches; }
    ColorWellView* customColor() const { return m_customColor; }
    TextStyleToggle* bold() const { return m_bold; }
    TextStyleToggle* italic() const { return m_italic; }
    TextStyleToggle* underline() const { return m_underline; }
    TextStyleToggle* strikethrough() const { return m_strikethrough; }
    TextStyleToggle* alignment(TextStyle::Alignment alignment) const { return m_alignments[size_t(alignment)]; }
    // The highlight block and the rotation, with their dividers: hidden unless a committed text
    // mark is selected.
    QWidget* markControls() const { return m_markControls; }
    QPushButton* highlightButton() const { return m_highlightButton; }
    QWidget* highlightSwatchRow() const { return m_highlightRow; }
    const std::vector<ColorDotButton*>& highlightSwatches() const { return m_highlightSwatches; }
    ColorWellView* highlightColor() const { return m_highlightColor; }
    RotateControls* rotateControls() const { return m_rotate; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    QWidget* buildFontRows();
    QWidget* buildColorRow();
    QWidget* buildStyleRow();
    QWidget* buildMarkControls();
    // One field of the current style changed and handed to the model whole.
    void editStyle(const std::function<void(TextStyle&)>& change);
    // Runs a model call, then shows the model again: a call the model ignores must still put a
    // toggle the click flipped back.
    void act(const std::function<void(EditorModel&)>& call);
    void refreshMarkControls();

    EditorModel& m_model;
    InspectorSection* m_section;
    FontMenus::Family* m_family = nullptr;
    FontMenus::Weight* m_weight = nullptr;
    ValueSlider* m_sizeSlider = nullptr;
    QLabel* m_sizeReadout = nullptr;
    QSpinBox* m_sizeStepper = nullptr;
    std::vector<ColorDotButton*> m_swatches;
    ColorWellView* m_customColor = nullptr;
    TextStyleToggle* m_bold = nullptr;
    TextStyleToggle* m_italic = nullptr;
    TextStyleToggle* m_underline = nullptr;
    TextStyleToggle* m_strikethrough = nullptr;
    std::array<TextStyleToggle*, 3> m_alignments {};
    QWidget* m_markControls = nullptr;
    QPushButton* m_highlightButton = nullptr;
    QWidget* m_highlightRow = nullptr;
    std::vector<ColorDotButton*> m_highlightSwatches;
    ColorWellView* m_highlightColor = nullptr;
    RotateControls* m_rotate = nullptr;
    QPushButton* m_delete = nullptr;
};

}
