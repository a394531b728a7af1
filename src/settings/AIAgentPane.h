#pragma once
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace pixoranda {

class SettingsLink;
class SettingsView;
class StatusDot;

// The AI Agent pane: one card for the desktop assistant with its status line and actions, and a
// note with the Copy Setup link for other MCP clients. It owns no state: it follows the view's.
class AIAgentPane final : public QWidget {
    Q_OBJECT
public:
    explicit AIAgentPane(SettingsView& view, QWidget* parent = nullptr);

    // Follows the view's state.
    void refresh();

private:
    void rebuildButtons();

    SettingsView& m_view;
    StatusDot* m_status = nullptr;
    QWidget* m_buttons = nullptr;
    QHBoxLayout* m_buttonsLayout = nullptr;
    QWidget* m_message = nullptr;
    QLabel* m_messageText = nullptr;
    SettingsLink* m_copySetup = nullptr;
    int m_shownButtons = -1; // the state the buttons were made for
};

}
