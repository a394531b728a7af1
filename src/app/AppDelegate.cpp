#include "app/AppDelegate.h"

#include "app/StatusMenu.h"
#include "editorwindow/EditorWindowController.h"
#include "history/ScreenshotHistoryController.h"
#include "mcp/MCPSessionStore.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/AppNotifications.h"
#include "platform/Log.h"
#include "platform/MenuBarIcon.h"
#include "platform/Preferences.h"
#include "platform/ReduceMotion.h"
#include "platform/WindowActivation.h"
#include "platform/X11WindowDestroyWatch.h"
#include "settings/AIConnection.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QTimer>
#include <QWidget>

namespace pixoranda {

namespace {

constexpr uint32_t captureModifiers = HotKeys::control | HotKeys::option | HotKeys::command; // 0x1900
constexpr uint32_t displayKeyCode = 20;
constexpr uint32_t areaKeyCode = 21;
constexpr qint64 sessionQuietMs = 900 * 1000;

// The menu labels for the global shortcuts; the keys themselves work through the registry.
const QKeySequence captureDisplayKeys(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_3);
const QKeySequence captureAreaKeys(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_4);

void centre(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

}

void AppDelegate::DeleteLater::operator()(QObject* object) const
{
    if (object)
        object->deleteLater();
}

AppDelegate::AppDelegate(std::unique_ptr<ShellServices> services)
    : m_services(std::move(services))
{
    m_settingsAction = new QAction(QStringLiteral("Settings…"), this);
    m_settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(m_settingsAction, &QAction::triggered, this, &AppDelegate::showSettings);
    m_quitAction = new QAction(QStringLiteral("Quit Pixoranda"), this);
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_quitAction, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

AppDelegate::~AppDelegate() { closeEditors(); }

void AppDelegate::closeEditors()
{
    for (EditorWindowController* editor : std::exchange(m_editors, {}))
        delete editor;
}

bool AppDelegate::isHostedProcess() { return qEnvironmentVariableIsSet(hostedTestVariable); }

void AppDelegate::applicationDidFinishLaunching()
{
    installMainMenu();
    installStatusItem();
    // A window another client destroys is closed as its close button would close it.
    X11WindowDestroyWatch::install();

    const QPointer<AppDelegate> self(this);
    m_services->registerHotKeys(m_hotKeys, {
        { displayKeyCode, captureModifiers, [self] { if (self) self->beginCapture(Capture::Kind::display); } },
        { areaKeyCode, captureModifiers, [self] { if (self) self->beginCapture(Capture::Kind::area); } },
    });

    // What lives in the data folder cannot work without it; capture, editing, copying and
    // exporting do.
    const bool dataFolderUsable = !unusableDataFolder;
    if (!isHostedProcess() && dataFolderUsable) {
        auto history = m_services->makeHistory(m_hotKeys);
        history->openInEditor = [self](const QString& path) { if (self) self->openImageFile(path); };
        history->start();
        m_history = std::move(history);
        if (m_statusMenu)
            rebuildStatusMenu(*m_statusMenu);
    }

    // Asked now, so that its answer is in before the welcome window's first frame, and the settings
    // command it may start runs here rather than while the first editor opens.
    DesktopReduceMotion::shared();

    m_services->initialOnboardingStep([self](std::optional<OnboardingStep> step) {
        if (self && step && !self->startedInBackground)
            self->showOnboarding(*step);
    });

    // Its socket lives in the data folder, or in the private runtime folder when the data folder
    // cannot hold it; the bridge finds which, and says when neither can.
    if (!isHostedProcess())
        m_services->startBridge();

    connect(&AppNotifications::shared(), &AppNotifications::aiConnected, this, [] { markAIConnected(); },
        Qt::QueuedConnection);

    if (!isHostedProcess()) {
        m_services->startUpdates([self] { return self && self->isSafeToRestart(); });
        m_updatesStarted = true;
    }

    m_services->pruneImageLayers();
    tellWhatIsOff();
    // After the launch's own work, before the first capture.
    QTimer::singleShot(0, this, [self] {
        EditorWindowController::prepareResources();
        if (self)
            self->m_services->prepareCapture();
    });
}

void AppDelegate::tellWhatIsOff()
{
    QStringList sentences;
    if (unusableDataFolder)
        sentences << (unusableDataFolder->agentsReachable
                ? QStringLiteral("Pixoranda cannot write to its data folder %1 (%2). The screenshot history is off "
                                 "until it can; capturing, editing, copying, exporting and the connection to AI "
                                 "agents work.")
                : QStringLiteral("Pixoranda cannot write to its data folder %1 (%2). The screenshot history and the "
                                 "connection to AI agents are off until it can; capturing, editing, copying and "
                                 "exporting work."))
                         .arg(unusableDataFolder->path, unusableDataFolder->reason);
    Preferences& preferences = m_services->preferences();
    const QPointer<AppDelegate> self(this);
    // A write that fails later (the disk filled up) is told then, once. Connected before the
    // problem so far is read: a write failing on the writer thread in between is not missed.
    connect(&preferences, &Preferences::cannotKeepChanges, this, [self](const QString& sentence) {
        if (self && !std::exchange(self->m_toldSettingsAreLost, true))
            self->m_services->showNotice(QString::fromLatin1(noticeTitle), { sentence });
    }, Qt::QueuedConnection);
    if (const std::optional<QString> problem = preferences.writeProblem()) {
        sentences << *problem;
        m_toldSettingsAreLost = true;
    }
    if (sentences.isEmpty())
        return;
    // The settings' own sentence is in the log already.
    if (unusableDataFolder)
        logLine("[Pixoranda] ", sentences.front());
    m_services->showNotice(QString::fromLatin1(noticeTitle), sentences);
}

void AppDelegate::applicationWillTerminate()
{
    stopTakingWork();
    finishWorkInHand();
    endBackgroundWork();
}

void AppDelegate::stopTakingWork()
{
    m_services->stopBridge();
    m_services->stopBackgroundWork();
    if (m_history)
        m_history->stopTakingWork();
    m_hotKeys.unregisterAll();
    if (m_updatesStarted)
        m_services->stopUpdates();
}

void AppDelegate::finishWorkInHand()
{
    // What the editors store as they close (their size, the tool) is among the writes below.
    closeEditors();
    m_services->finishLastClipboardRender();
    if (m_history)
        m_history->finishWorkInHand();
    m_services->flushAgentCallLog();
    m_services->preferences().sync();
}

void AppDelegate::endBackgroundWork() { m_services->endBackgroundWork(); }

void AppDelegate::installMainMenu()
{
    // No menu bar on this desktop: the application menu's rows are in the tray menu, each window
    // is given their keys when it is shown, and each editor window has the edit and window
    // commands with their shortcuts.
    qApp->installEventFilter(this);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        // Shortcuts of the window's own, not its actions: a window's actions are its commands.
        static const char* marker = "pixoranda-application-keys";
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog) && !widget->findChild<QShortcut*>(marker)) {
            for (QAction* action : { m_settingsAction, m_quitAction }) {
                auto* shortcut = new QShortcut(action->shortcut(), widget, action, &QAction::trigger);
                shortcut->setObjectName(marker);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::installStatusItem()
{
    m_statusMenu = std::make_unique<StatusMenu>();
    m_statusItem = std::make_unique<QSystemTrayIcon>(menuBarIcon());
    m_statusItem->setToolTip(QStringLiteral("Pixoranda"));
    m_statusItem->setContextMenu(m_statusMenu.get());
    // A left click opens the same menu, as the right click does.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_statusMenu)
            m_statusMenu->popup(QCursor::pos());
    });
    rebuildStatusMenu(*m_statusMenu);
    m_statusItem->show();
}

void AppDelegate::rebuildStatusMenu(QMenu& menu)
{
    menu.clear();
    for (QMenu* submenu : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        submenu->deleteLater();
    const QPointer<AppDelegate> self(this);
    const auto add = [&](const QString& title, const QKeySequence& keys, void (AppDelegate::*method)()) {
        QAction* action = menu.addAction(title);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [self, method] { if (self) (self.data()->*method)(); });
        return action;
    };
    add(QStringLiteral("Capture Full Screen"), captureDisplayKeys, &AppDelegate::captureDisplayFromMenu);
    add(QStringLiteral("Capture Area"), captureAreaKeys, &AppDelegate::captureAreaFromMenu);
    add(QStringLiteral("Open Image…"), {}, &AppDelegate::openImageFromMenu);
    menu.addSeparator();
    if (m_history) {
        QMenu* historyMenu = m_history->makeMenuItem();
        historyMenu->setParent(&menu, historyMenu->windowFlags());
        menu.addMenu(historyMenu);
    }
    QMenu* debug = menu.addMenu(QStringLiteral("Debug"));
    QAction* log = debug->addAction(QStringLiteral("Screenshot History Log…"));
    connect(log, &QAction::triggered, this, [self] { if (self) self->showHistoryLog(); });
    menu.addSeparator();
    menu.addAction(m_settingsAction);
    menu.addSeparator();
    menu.addAction(m_quitAction);
}

void AppDelegate::showOnboarding(OnboardingStep step)
{
    if (!m_onboarding) {
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Welcome to Pixoranda"));
        QWidget* content = window.get();
        m_onboarding.reset(new OnboardingWindowController(std::move(window)));
        const QPointer<OnboardingWindowController> controller(m_onboarding.get());
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new OnboardingView(step, [controller](bool tookShot) {
            OnboardingWindowController::handleFinish(tookShot, controller);
        }, m_services->onboardingPeers());
        layout->addWidget(view);
        content->setPalette(view->palette());
        content->setFixedSize(600, 660);
        centre(*content);
        const QPointer<AppDelegate> self(this);
        m_onboarding->onFinish = [self](bool tookShot) { if (self) self->onboardingFinished(tookShot); };
        m_onboarding->onClose = [self] { if (self) self->onboardingClosed(); };
    }
    m_onboarding->showWindow();
    if (QWidget* window = m_onboarding->window())
        bringToFront(window);
}

bool AppDelegate::isSafeToRestart() const
{
    if (m_isCapturing || !m_editors.empty() || m_onboarding)
        return false;
    std::optional<QDateTime> latestSessionUse;
    for (const auto& [id, session] : MCPSessionStore::shared().sessions)
        if (!latestSessionUse || session.lastUsed > *latestSessionUse)
            latestSessionUse = session.lastUsed;
    if (!latestSessionUse)
        return true;
    return latestSessionUse->msecsTo(QDateTime::currentDateTime()) >= sessionQuietMs;
}

void AppDelegate::showHistoryLog()
{
    if (m_history)
        m_history->showLog();
}

}
