#pragma once
#include "model/Capture.h"

#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace pixoranda {

// The window controller of one editor window. This plain version shows the capture's picture,
// scaled to fit its window, with the standard edit actions and their Ctrl shortcuts; the editing
// itself is not there yet. The window exists from construction and is shown by showWindow.
class EditorWindowController final : public QObject {
    Q_OBJECT
public:
    explicit EditorWindowController(Capture capture, QObject* parent = nullptr);
    ~EditorWindowController() override;

    // Called once, when the window is about to close, after the editor's own closing work.
    std::function<void(EditorWindowController*)> onClose;

    const Capture& capture() const { return m_capture; }
    QWidget* window() const { return m_window.get(); }
    void showWindow();
    // The window manager draws the window buttons here: nothing to place.
    void layoutTrafficLights() { }

private:
    void windowClosing();

    Capture m_capture;
    std::unique_ptr<QWidget> m_window;
    bool m_closed = false;
};

}
