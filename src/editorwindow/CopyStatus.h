#pragma once
#include "editor/EditorModel.h"

#include <QWidget>

namespace pixoranda {

// Whether the clipboard holds the editor's picture: an icon and, unless compact, its words, in
// green, or orange when a copy failed. The words are its tooltip in both forms.
class CopyStatus final : public QWidget {
    Q_OBJECT
public:
    CopyStatus(bool compact, QWidget* parent = nullptr);

    void setState(EditorModel::CopyState state);
    EditorModel::CopyState state() const { return m_state; }
    static QString text(EditorModel::CopyState state);
    static QString symbol(EditorModel::CopyState state);
    static QColor color(EditorModel::CopyState state);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_compact;
    EditorModel::CopyState m_state = EditorModel::CopyState::idle;
};

}
