#pragma once
#include <QObject>
#include <QPointer>

namespace pixoranda {

class EditorWindowController;

// The editor window's local event monitor: one filter on the whole application that sees every
// key, modifier, scroll and pinch event before any widget or action does and hands it to its
// controller, which consumes its own window's events or lets them go on. It holds the controller
// weakly and lets everything pass once the controller is gone. Installed on construction, removed
// by `remove` or when destroyed.
class EditorEventMonitor final : public QObject {
    Q_OBJECT
public:
    explicit EditorEventMonitor(EditorWindowController& controller);
    ~EditorEventMonitor() override;

    void remove();
    bool isInstalled() const { return m_installed; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    QPointer<EditorWindowController> m_controller;
    bool m_installed = false;
};

}
