#pragma once
#include "app/ShellServices.h"
#include "model/Capture.h"
#include "onboarding/OnboardingStep.h"
#include "platform/HotKeys.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace pixoranda {

class EditorWindowController;
class OnboardingWindowController;
class ScreenshotHistoryController;
class StatusMenu;

// Owns the shell's long-lived pieces: the tray icon and its menu, the hot-key registry, the open
// editor windows, the settings and onboarding windows, the capture-in-progress flag and the
// history. It wires the subsystems together at launch in a fixed order and stops the agent
// bridge at quit. Everything runs on the GUI thread; callbacks it hands out hold it weakly.
//
// There is no menu bar on this desktop: "Settings…" and "Quit Pixoranda" live in the tray menu,
// every window of the application answers their keys (Ctrl+, and Ctrl+Q), and every editor window
// carries the edit commands itself.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // The environment variable that marks a process started to host tests: no history, no agent
    // bridge, no update checks.
    static constexpr const char* hostedTestVariable = "PIXORANDA_HOSTED_TEST";
    static constexpr int menuCaptureDelayMs = 250;

    // Started by the agent relay: the tray only, no onboarding window.
    bool startedInBackground = false;
    // The data folder, when it cannot be written, and the system's reason: the history lives there
    // and stays off, and the user is told at launch. The agent's socket moves to the private
    // runtime folder, unless there is none either.
    struct UnusableFolder {
        QString path;
        QString reason;
        bool agentsReachable = false;
    };
    std::optional<UnusableFolder> unusableDataFolder;
    static constexpr const char* noticeTitle = "Some of Pixoranda Is Off";

    explicit AppDelegate(std::unique_ptr<ShellServices> services = std::make_unique<ShellServices>());
    ~AppDelegate() override;

    // Application life.
    void applicationDidFinishLaunching();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // The quit's first three steps, in this order (quitInOrder lets go of the lock after them),
    // with the event loop stopped:
    // 1. stop taking new work: the agent socket, the background work (captures not yet at the
    //    screen give up, walks are cut short), the screenshot-folder watch, the hot keys, the
    //    update checks;
    // 2. finish or hand over what is in hand: the editors close and their last clipboard render,
    //    the history's paste-back restore and queued imports, the agent's call log, the
    //    preference writes;
    // 3. wait for the background work to end: the pools' tasks and the application's own threads,
    //    which use the display, the agent sessions or the application object that go after.
    // Each part's call returns when its work is done.
    void applicationWillTerminate();
    void stopTakingWork();
    void finishWorkInHand();
    void endBackgroundWork();
    // Files handed to the application (command line, a second start, the file manager), in order.
    void openFiles(const QStringList& paths);

    // Menus and windows.
    void installMainMenu();
    void installStatusItem();
    void rebuildStatusMenu(QMenu& menu);
    void showOnboarding(OnboardingStep step);
    bool isSafeToRestart() const;

    // Menu actions.
    void showHistoryLog();
    void captureDisplayFromMenu();
    void captureAreaFromMenu();
    void openImageFromMenu();
    void showSettings();

    // The capture flow.
    void beginCapture(Capture::Kind kind);
    void openEditor(Capture capture);
    void editorClosed(EditorWindowController* controller);
    void onboardingFinished(bool tookShot);
    void onboardingClosed();

    // Opening pictures: an editor on the file, or a beep when it is not a readable picture. The
    // picture is read off the GUI thread; files asked for one after another open in that order.
    void openImageFile(const QString& path);

    // State, as the parts above leave it.
    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    StatusMenu* statusMenu() const { return m_statusMenu.get(); }
    HotKeys& hotKeys() { return m_hotKeys; }
    const std::vector<EditorWindowController*>& editors() const { return m_editors; }
    QWidget* settingsWindow() const { return m_settingsWindow.get(); }
    OnboardingWindowController* onboarding() const { return m_onboarding.get(); }
    bool isCapturing() const { return m_isCapturing; }
    ScreenshotHistoryController* history() const { return m_history.get(); }
    ShellServices& services() { return *m_services; }

    static bool isHostedProcess();

protected:
    // Gives every window of the application the keys of the application menu as it is shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A capture action ended (editor opened, selection cancelled, alert dismissed).
    void captureEnded();

private:
    // Qt objects whose slots may be running when they are let go of are deleted later.
    struct DeleteLater {
        void operator()(QObject* object) const;
    };

    void capture(Capture::Kind kind);
    void captureArea();
    // The callbacks of a capture under way, holding the delegate weakly.
    ShellServices::CaptureCompletion whenFinished();
    ShellServices::FirstLookCompletion whenPictured();
    void pictureTaken(Capture capture);
    void captureFinished(ShellServices::CaptureResult result);
    void endCapture();
    void startDelayedCapture(Capture::Kind kind);
    QWidget* makeSettingsWindow();
    // Tells the user, in one window, what cannot work in this run and why.
    void tellWhatIsOff();
    void closeEditors();

    std::unique_ptr<ShellServices> m_services;
    QAction* m_settingsAction = nullptr; // the application menu's rows, shared by the tray menu
    QAction* m_quitAction = nullptr;     // and every window
    std::unique_ptr<StatusMenu> m_statusMenu;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    HotKeys m_hotKeys;
    std::vector<EditorWindowController*> m_editors; // owned, in opening order
    std::unique_ptr<QWidget> m_settingsWindow;
    std::unique_ptr<OnboardingWindowController, DeleteLater> m_onboarding;
    bool m_isCapturing = false;
    bool m_pictureShown = false;                    // the capture under way has an editor already
    QPointer<EditorWindowController> m_earlyEditor; // that editor, while it is open
    std::unique_ptr<ScreenshotHistoryController> m_history;
    bool m_toldSettingsAreLost = false;
    bool m_updatesStarted = false;
};

}
