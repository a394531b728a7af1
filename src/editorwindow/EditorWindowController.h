#pragma once
// The window controller of one editor window. It owns the window's editor model, made for its
// capture, for as long as the window lives, and hosts the editor's root view as the window's
// content. It opens the window at a size that suits the screen and the size the user last dragged
// an editor window to, remembers that size, decides every key, scroll and pinch of its window
// through one application-wide event monitor, and hands the clipboard over to real data when the
// window stops being the active one and when it closes, so that a paste still works after the
// window is gone. The window exists from construction and is shown by showWindow.
#include "editor/EditorPlatform.h"
#include "editorwindow/EditorKeyRouting.h"
#include "model/Capture.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <functional>
#include <memory>

class QEvent;
class QKeyEvent;
class QNativeGestureEvent;
class QWheelEvent;
class QWidget;

namespace pixoranda {

class BackingStorePrefault;
class EditorEventMonitor;
class EditorModel;
class EditorView;

class EditorWindowController final : public QObject {
    Q_OBJECT
public:
    explicit EditorWindowController(Capture capture, QObject* parent = nullptr);
    EditorWindowController(Capture capture, EditorPlatform platform, QObject* parent = nullptr);
    ~EditorWindowController() override;

    // Called once, when the window closes, after the editor's own closing work.
    std::function<void(EditorWindowController*)> onClose;

    // The window title of a capture: application and window title of a window capture (those
    // present, joined by " – "; empty when neither is), "Full Screen" or "Selected Area".
    static QString editorTitle(const Capture& capture);

    // Loads what every editor window draws with and the first one would otherwise load in its
    // first frame: its fonts, matched through fontconfig, and the desktop's icon theme. Called
    // once the application has started, so the first capture's editor opens as quickly as the next.
    static void prepareResources();

    const Capture& capture() const;
    EditorModel& model() const { return *m_model; }
    QWidget* window() const { return m_window.get(); }
    EditorView* view() const { return m_view; }
    // The event monitor while it is installed; none once the window has closed.
    EditorEventMonitor* keyMonitor() const { return m_keyMonitor; }
    void showWindow();
    // Whether the window has shown its first frame on the screen; firstFramePainted tells when.
    bool hasPaintedFirstFrame() const { return m_firstFramePainted; }
    // The window manager draws the window buttons here: nothing to place.
    void layoutTrafficLights() { }

    // The monitor's handler: true when the event was the editor's and is consumed.
    bool handleMonitoredEvent(QObject* receiver, QEvent* event);
    bool handleScroll(const QWheelEvent& event);
    bool handleKeyDown(const QKeyEvent& event);
    // How a key press of this window would be routed now; no side effects.
    EditorKeyRoute keyRoute(const QKeyEvent& event) const;

    // Window events, from the window itself.
    void windowDidResize(bool byWindowManager, QSize size);
    void windowDidResignKey();
    void windowDidBecomeKey();
    void windowWillClose();

signals:
    // Once, when the window's first exposure has been painted and handed to the display.
    void firstFramePainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void performKeyRoute(const EditorKeyRoute& route);
    bool handlePinch(const QNativeGestureEvent& event);
    void setOptionHeld(bool held);
    void insertLineBreak();
    bool isEditingField() const;
    void checkResignedKey();
    void saveWindowSize();

    EditorPlatform m_platform;
    std::unique_ptr<EditorModel> m_model;
    std::unique_ptr<QWidget> m_window; // after the model, so it goes first: its views watch the model
    std::unique_ptr<BackingStorePrefault> m_prefault; // while the window is shown for the first time
    EditorView* m_view = nullptr;      // owned by the window
    EditorEventMonitor* m_keyMonitor = nullptr; // a child of this controller
    QTimer m_sizeSaving;                        // the end of a burst of resizes
    QSize m_sizeByCode;                         // the last size set by our code, to tell its echo apart
    bool m_closed = false;
    bool m_firstFramePainted = false;
};

}
