#pragma once
#include <QWidget>

class QAction;
class QMenu;

namespace pixoranda {

class CapsuleButton;
class CopyStatus;
class EditorModel;
class IconButton;
class ToolCapsule;

// The 56-point band at the top of the editor: the capture's title and date on the left, the tool
// capsule in the middle, and on the right the clipboard status, undo and redo, Copy, Save and a
// menu of further actions, in full or, when the full row does not fit, as icons only. An empty part
// of it drags the window. It follows the model and calls its operations.
class EditorHeader final : public QWidget {
    Q_OBJECT
public:
    explicit EditorHeader(EditorModel& model, QWidget* parent = nullptr);

    // One form of the actions.
    struct Actions {
        QWidget* row = nullptr;
        CopyStatus* status = nullptr;
        IconButton* undo = nullptr;
        IconButton* redo = nullptr;
        CapsuleButton* copy = nullptr;
        CapsuleButton* save = nullptr;
        IconButton* more = nullptr;
    };
    const Actions& fullActions() const { return m_full; }
    const Actions& compactActions() const { return m_compact; }
    bool showsCompactActions() const { return m_compact.row->isVisible(); }
    ToolCapsule* toolCapsule() const { return m_capsule; }
    QString title() const;
    QString subtitle() const;
    QMenu* moreMenu() const { return m_moreMenu; }
    QAction* fitToWindowAction() const { return m_fitToWindow; }
    QAction* showInspectorAction() const { return m_showInspector; }
    QAction* removeAllMarksAction() const { return m_removeAll; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Actions makeActions(bool compact);
    void buildMoreMenu();
    void sync();
    void place();

    EditorModel& m_model;
    QWidget* m_titleBlock;
    ToolCapsule* m_capsule;
    Actions m_full;
    Actions m_compact;
    QMenu* m_moreMenu = nullptr;
    QAction* m_fitToWindow = nullptr;
    QAction* m_showInspector = nullptr;
    QAction* m_removeAll = nullptr;
};

}
