#pragma once
#include <QWidget>

class QAbstractButton;
class QAction;
class QMenu;

namespace pixoranda {

class ToolButton;

// The capsule's arrow tool: the arrow button (straight or curved by the current style) and a small
// chevron that opens the "Arrow style" menu, drawn as one tool button.
class ArrowToolButton final : public QWidget {
    Q_OBJECT
public:
    explicit ArrowToolButton(QWidget* parent = nullptr);

    void setSelected(bool selected);
    void setCurved(bool curved);
    ToolButton* arrowButton() const { return m_arrow; }
    QAbstractButton* styleButton() const { return m_style; }
    QMenu* styleMenu() const { return m_menu; }
    QAction* straightAction() const { return m_straight; }
    QAction* curvedAction() const { return m_curved; }

signals:
    void arrowClicked();
    void styleChosen(bool curved);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolButton* m_arrow;
    QAbstractButton* m_style;
    QMenu* m_menu;
    QAction* m_straight;
    QAction* m_curved;
    bool m_selected = false;
};

}
