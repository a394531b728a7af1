#pragma once
#include "history/FileStamp.h"
#include "history/PasteDesktop.h"
#include "history/ScreenshotLibrary.h"
#include "history/ScreenshotMonitor.h"
#include "history/ScreenshotPasteService.h"
#include "model/Capture.h"
#include "platform/FrontmostApplication.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QKeyEvent;
class QMenu;
class QWidget;

namespace pixoranda {

class HotKeys;
class ScreenshotHistoryLog;
class ScreenshotHistoryPanel;

// What the controller asks of the desktop besides the paste-back; tests replace single calls.
struct HistoryControllerServices {
    std::function<Qt::KeyboardModifiers()> heldModifiers;            // default: the X server's state
    std::function<std::optional<FrontmostApplication>()> frontmost;  // default: the active window
    std::function<QString(const FrontmostApplication&)> applicationName;
    std::function<void()> beep;
    // The clear alert: true when the user chose "Clear History" (or "OK" on the empty one).
    std::function<bool(const QString& message, const QString& informativeText, bool destructive)> confirm;
    PasteDesktop* pasteDesktop = nullptr; // default: the system's
    bool decodeOnCallingThread = false;   // tests: thumbnails and paste reads without a thread pool
};

// The runtime owner of the screenshot history: creates the library, the folder monitor and the
// paste-back, registers Ctrl+Alt+Super+V, runs the history panel, hands every capture to the
// library, builds the status-menu entry, cleans up hourly and opens the log window. The panel works
// like an application switcher: the hot key opens it on the newest shot, every further V steps one
// older while the modifiers stay down, and letting go pastes the chosen shot into the application
// that was in front. GUI thread only.
class ScreenshotHistoryController final : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t hotKeyCode = 9;
    static constexpr uint32_t hotKeyModifiers = 0x1900;

    enum class ImageSize { small, large };
    enum class Direction { older, newer };

    // Key codes of handleKey (the original keyboard's positions).
    static constexpr int keyX = 7, keyBackspace = 51, keyDelete = 117, keyI = 34, keyReturn = 36, keyEnter = 76,
                         keyEscape = 53, keyLeft = 123, keyRight = 124, keyV = 9;

    explicit ScreenshotHistoryController(HotKeys& hotKeys, std::unique_ptr<ScreenshotLibrary> library = nullptr,
        HistoryControllerServices services = {});
    ~ScreenshotHistoryController() override;

    // Set by the shell: opens a picture file in a new editor window.
    std::function<void(const QString& path)> openInEditor;

    void start();
    bool isStarted() const { return m_started; }
    // At quit, in the shell's order. First: the folder watch and the hourly clean-up stop; what the
    // watch had not handed to the library yet, the next start finds again (from its ledger).
    void stopTakingWork();
    // Then: returns once what is in hand is done: the paste-back's restore, the picture reads
    // under way, and every import and change queued on the library.
    void finishWorkInHand();
    void recordCapture(const Capture& capture);
    int recordedCount() const { return m_recorded; }
    QMenu* makeMenuItem();
    void showLog();
    QWidget* logWindow() const { return m_logWindow.get(); }

    ScreenshotLibrary& library() const { return *m_library; }
    ScreenshotMonitor& monitor() const { return *m_monitor; }
    ScreenshotPasteService& pasteService() const { return *m_pasteService; }
    ScreenshotHistoryPanel* panel() const { return m_panel.get(); }

    // The panel's operations.
    void hotKeyPressed();
    void openPanel();
    void closePanel(const QString& reason);
    void pasteSelected(const QString& reason);
    void deleteSelected();
    void openSelectedInEditor();
    void moveSelection(Direction direction);
    bool handleKey(int keyCode, bool isRepeat);
    // A key the panel or another of our windows received while the panel is up: logged, acted on,
    // swallowed. `keyName` is for the log line.
    void keyFromPanel(int keyCode, const QString& keyName, bool isRepeat, Qt::KeyboardModifiers modifiers, const char* route);
    void keyFromPanel(const QKeyEvent& event, const char* route);
    void modifiersChanged(Qt::KeyboardModifiers modifiers);
    // A modifier key went down or up: the state is read from the server, as an event's own flags
    // still hold the key being released.
    void modifierKeyChanged() { modifiersChanged(m_services.heldModifiers()); }
    QDateTime now() const { return QDateTime::currentDateTime(); }
    void libraryChanged();
    void clearHistory();
    // The panel with its hooks on this controller, held weakly.
    std::unique_ptr<ScreenshotHistoryPanel> makePanel();
    bool isPanelVisible() const;
    // The application-level key monitor is installed while the panel is up.
    bool isMonitoringKeys() const { return m_keyMonitor != nullptr; }

    // Read by the view.
    const std::vector<ScreenshotItem>& items() const { return m_items; }
    int selected() const { return m_selected; }
    std::optional<ScreenshotItem> selectedItem() const;
    std::vector<int> visibleItems() const;
    std::optional<QImage> thumbnail(const ScreenshotItem& item, ImageSize size);
    // Whether the item's picture could not be decoded (its file is gone or broken) and has not
    // changed since: the view shows it as missing instead of waiting for it.
    bool isMissing(const ScreenshotItem& item) const;
    const std::map<QString, QImage>& images() const { return m_images; }

    static QString modifierText(Qt::KeyboardModifiers modifiers);

signals:
    void stateChanged(); // items, selection or images

private:
    void installMenuTarget(QMenu* retention);
    void pickRetention(ScreenshotRetention retention, QMenu* menu);
    bool quickPressCheck();
    void log(const QString& message);
    QString previousAppName() const;

    HotKeys& m_hotKeys;
    HistoryControllerServices m_services;
    std::unique_ptr<ScreenshotLibrary> m_library;
    std::unique_ptr<ScreenshotMonitor> m_monitor;
    std::unique_ptr<ScreenshotPasteService> m_pasteService;
    ScreenshotHistoryLog& m_log;
    std::vector<ScreenshotItem> m_items;
    int m_selected = 0;
    std::map<QString, QImage> m_images;
    std::set<QString> m_loading;
    // Pictures that failed to decode, by file name, with the file's stamp then (none: it was gone),
    // so that the same file is not read again until it changes.
    std::map<QString, std::optional<FileStamp>> m_missing;
    std::unique_ptr<ScreenshotHistoryPanel> m_panel;
    std::optional<FrontmostApplication> m_previousApp;
    std::unique_ptr<QWidget> m_logWindow;
    QTimer m_cleanupTimer;
    // Paste reads and thumbnail decodes; its tasks use the library, so it is drained before the
    // library goes (members are destroyed in reverse order).
    QThreadPool m_readers;
    // Keys that reach our other windows while the panel is up.
    std::unique_ptr<QObject> m_keyMonitor;
    bool m_checksModifiersOnOpen = true;
    bool m_started = false;
    int m_recorded = 0;
};

}
