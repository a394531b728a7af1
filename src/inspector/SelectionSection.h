#pragma once
#include "inspector/ModelSection.h"
#include "model/Annotation.h"

#include <array>

class QPushButton;

namespace pixoranda {

class ColorDotButton;
class ColorWellView;
class MagnifierBlock;
class PictureBlock;
class PopOutBlock;
class RotateControls;
class SegmentedControl;

// The first section while a mark is selected: its colour, the shape and weight of line marks, the
// blocks of lenses, pop-outs and pictures, its rotation, and deleting it. The rows are those of the
// selected mark's kind when the section is made (the column makes it again for another mark or
// kind, or when a row comes or goes); every control shows the mark's value and writes through one
// model operation, which acts on whatever mark is selected when it runs.
class SelectionSection final : public ModelSection {
    Q_OBJECT
public:
    static constexpr double dotDiameter = 16;

    SelectionSection(EditorModel& model, const Annotation& mark, QWidget* parent);

    AnnotationKind kind() const { return m_kind; }
    // The rows shown, by their controls; null where the kind has no such row.
    const std::array<ColorDotButton*, 7>& dots() const { return m_dots; }
    ColorWellView* colorWell() const { return m_well; }
    SegmentedControl* arrowStyle() const { return m_arrowStyle; }
    SegmentedControl* line() const { return m_line; }
    MagnifierBlock* magnifier() const { return m_magnifier; }
    PopOutBlock* popOut() const { return m_popOut; }
    PictureBlock* picture() const { return m_picture; }
    RotateControls* rotation() const { return m_rotation; }
    QPushButton* deleteButton() const { return m_delete; }

protected:
    void refreshContent() override;

private:
    void addColorRow();
    void addDeleteButton(AnnotationKind kind);

    AnnotationKind m_kind;
    std::array<ColorDotButton*, 7> m_dots {};
    ColorWellView* m_well = nullptr;
    SegmentedControl* m_arrowStyle = nullptr;
    SegmentedControl* m_line = nullptr;
    MagnifierBlock* m_magnifier = nullptr;
    PopOutBlock* m_popOut = nullptr;
    PictureBlock* m_picture = nullptr;
    RotateControls* m_rotation = nullptr;
    QPushButton* m_delete = nullptr;
};

}
