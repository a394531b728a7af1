#pragma once
#include "model/AnnotationKind.h"

#include <QWidget>
#include <optional>
#include <vector>

namespace pixoranda {

class ArrowToolButton;
class EditorModel;
class IconButton;
class ToolButton;
class ToolColorButton;

// The header's tools on one glass capsule: Select, the arrow with its style menu, the shape and
// highlight tools, then the hiding, magnifying and pencil tools, the picture button and the colour.
// It follows the model and calls its operations.
class ToolCapsule final : public QWidget {
    Q_OBJECT
public:
    explicit ToolCapsule(EditorModel& model, QWidget* parent = nullptr);

    // The tool buttons in capsule order with their tools (none for Select); the arrow's is its main button.
    struct ToolEntry {
        std::optional<AnnotationKind> tool;
        ToolButton* button;
    };
    const std::vector<ToolEntry>& toolButtons() const { return m_tools; }
    ArrowToolButton* arrowButton() const { return m_arrow; }
    IconButton* addImageButton() const { return m_addImage; }
    ToolColorButton* colorButton() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void chooseTool(std::optional<AnnotationKind> tool);

    EditorModel& m_model;
    std::vector<ToolEntry> m_tools;
    ArrowToolButton* m_arrow;
    IconButton* m_addImage;
    ToolColorButton* m_color;
};

}
