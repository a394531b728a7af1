#pragma once
#include "model/Capture.h"

#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace pixoranda {

class EditorModel;

// The window controller of one editor window. It owns the window's editor model, made for its
// capture, for as long as the window lives. This plain version shows the model's rendered shot,
// scaled to fit its window and repainted whenever the model changes, with the standard edit actions
// and their Ctrl shortcuts; Undo, Redo and Copy act on the model. When the window stops being the
// active one, and when it closes, the clipboard's promise becomes real data, so that a paste still
// works after the window is gone. The window exists from construction and is shown by showWindow.
class EditorWindowController final : public QObject {
    Q_OBJECT
public:
    explicit EditorWindowController(Capture capture, QObject* parent = nullptr);
    ~EditorWindowController() override;

    // Called once, when the window is about to close, after the editor's own closing work.
    std::function<void(EditorWindowController*)> onClose;

    const Capture& capture() const;
    EditorModel& model() const { return *m_model; }
    QWidget* window() const { return m_window.get(); }
    void showWindow();
    // The window manager draws the window buttons here: nothing to place.
    void layoutTrafficLights() { }

private:
    void windowDeactivated();
    void windowClosing();

    std::unique_ptr<EditorModel> m_model;
    std::unique_ptr<QWidget> m_window; // after the model, so it goes first: its view watches the model
    bool m_closed = false;
};

}
