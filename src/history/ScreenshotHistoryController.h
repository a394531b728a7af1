#pragma once
#include "history/ScreenshotLibrary.h"
#include "history/ScreenshotMonitor.h"
#include "model/Capture.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QWidget;

namespace pixoranda {

class HotKeys;

// The screenshot history as the shell drives it: created at launch with the process's hot-key
// registry, started once, handed every finished capture, and asked for its status-menu entry and
// its log window. This plain version owns the library, hands it every capture and runs the
// screenshot-folder monitor; its menu is empty and its shortcut does nothing yet.
class ScreenshotHistoryController final {
public:
    // The history's own shortcut, Ctrl+Alt+Super+V.
    static constexpr uint32_t hotKeyCode = 9;
    static constexpr uint32_t hotKeyModifiers = 0x1900;

    // Without a library it opens the default one, loading its index before it returns.
    explicit ScreenshotHistoryController(HotKeys& hotKeys, std::unique_ptr<ScreenshotLibrary> library = nullptr);
    ~ScreenshotHistoryController();

    // Called on the GUI thread when the user asks to open a history item in the editor.
    std::function<void(const QString& path)> openInEditor;

    // Call once: registers the history's shortcut in the registry given at creation and starts
    // watching the screenshot folder.
    void start();
    bool isStarted() const { return m_started; }

    // Hands a finished capture to the library, which stores it on its own queue; returns at once.
    void recordCapture(const Capture& capture);
    int recordedCount() const { return m_recorded; }

    ScreenshotLibrary& library() const { return *m_library; }
    ScreenshotMonitor& monitor() const { return *m_monitor; }

    // A new "Screenshot History" entry with its submenu, for the status menu to own.
    QMenu* makeMenuItem() const;
    // Shows the history log window, creating it on first use, in front of everything.
    void showLog();
    QWidget* logWindow() const { return m_logWindow.get(); }

private:
    HotKeys& m_hotKeys;
    std::unique_ptr<ScreenshotLibrary> m_library;
    std::unique_ptr<ScreenshotMonitor> m_monitor;
    bool m_started = false;
    int m_recorded = 0;
    std::unique_ptr<QWidget> m_logWindow;
};

}
