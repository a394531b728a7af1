/*
 * Builds the parts of the screenshot history, connects them and shuts them down in order. The
 * library comes first, since the monitor is built on it and the background reads use it; its
 * change callback leads back to libraryChanged. start sets the hot key, the folder watch and the
 * hourly clean-up going. At quit stopTakingWork has to run before finishWorkInHand, or new imports
 * could still arrive while the library is being drained. Callbacks that can outlive the controller
 * hold it through a QPointer and check it first.
 */
#include "history/ScreenshotHistoryController.h"

#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotHistoryLogView.h"
#include "history/ScreenshotHistoryPanel.h"
#include "platform/HotKeys.h"
#include "platform/WindowActivation.h"
#include "platform/XTestKeySender.h"

#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace pixoranda {

namespace {

bool confirmWithAlert(const QString& message, const QString& informativeText, bool destructive)
{
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Pixoranda"), message);
    alert.setInformativeText(informativeText);
    QPushButton* first = destructive ? alert.addButton(QStringLiteral("Clear History"), QMessageBox::DestructiveRole)
                                     : alert.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    if (destructive)
        alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert.setDefaultButton(first);
    // exec blocks until the alert is answered, so the window is shown and brought to the front
    // beforehand.
    alert.show();
    bringToFront(&alert);
    alert.exec();
    // Cancel gives false, and so do Escape and the window's close button, which Qt treats as the
    // button with the reject role. On the alert with a single button they count as that button.
    return alert.clickedButton() == first;
}

// Fills only the entries left empty. Afterwards every function can be called without a check and
// pasteDesktop is not null, which the constructor relies on when it dereferences it.
HistoryControllerServices withDefaults(HistoryControllerServices services)
{
    if (!services.heldModifiers)
        services.heldModifiers = &XTestKeySender::heldModifiers;
    if (!services.frontmost)
        services.frontmost = &frontmostApplication;
    if (!services.applicationName)
        services.applicationName = &applicationName;
    if (!services.beep)
        services.beep = [] { QApplication::beep(); };
    if (!services.confirm)
        services.confirm = &confirmWithAlert;
    if (!services.pasteDesktop)
        services.pasteDesktop = &systemPasteDesktop();
    return services;
}

}

// The initialisers depend on the order in which the members are declared: m_services before
// m_pasteService, and m_library before m_monitor. A null library means the default folder with the
// stored retention.
ScreenshotHistoryController::ScreenshotHistoryController(HotKeys& hotKeys, std::unique_ptr<ScreenshotLibrary> library,
    HistoryControllerServices services)
    : m_hotKeys(hotKeys)
    , m_services(withDefaults(std::move(services)))
    , m_library(library ? std::move(library)
                        : std::make_unique<ScreenshotLibrary>(ScreenshotLibrary::defaultFolder(), ScreenshotRetentionSetting::stored()))
    , m_monitor(std::make_unique<ScreenshotMonitor>(*m_library))
    , m_pasteService(std::make_unique<ScreenshotPasteService>(*m_services.pasteDesktop, ScreenshotHistoryLog::shared()))
    , m_log(ScreenshotHistoryLog::shared())
{
    const QPointer<ScreenshotHistoryController> self(this);
    m_library->onChange = [self] { if (self) self->libraryChanged(); };
}

ScreenshotHistoryController::~ScreenshotHistoryController()
{
    // Tasks that have not begun are dropped and running ones are waited for, because they hold a
    // plain pointer to the library.
    m_readers.clear();
    m_readers.waitForDone();
    // A QPointer turns null only in ~QObject, after the members are gone. Without this line, a
    // change reported while the library is being destroyed would call into a half-destroyed
    // controller.
    m_library->onChange = nullptr;
}

void ScreenshotHistoryController::log(const QString& message) { m_log.record(ScreenshotHistoryLog::Kind::info, message); }

void ScreenshotHistoryController::start()
{
    // A second call would register the hot key again and connect the clean-up twice.
    if (m_started)
        return;
    m_started = true;
    const QPointer<ScreenshotHistoryController> self(this);
    m_hotKeys.registerHotKeys({ { hotKeyCode, hotKeyModifiers, [self] { if (self) self->hotKeyPressed(); } } });
    m_monitor->start();
    m_cleanupTimer.setTimerType(Qt::VeryCoarseTimer);
    m_cleanupTimer.setInterval(std::chrono::hours(1));
    connect(&m_cleanupTimer, &QTimer::timeout, this, [this] { m_library->runCleanup(QStringLiteral("hourly")); });
    m_cleanupTimer.start();
    // One arg call with all the strings fills the markers in a single pass, so a folder name that
    // contains "%3" is not filled in itself. The megabytes are whole numbers, rounded down.
    log(QStringLiteral("Screenshot history started: %1 shot(s) in %2, keep for %3, max %4 shots / %5 MB")
            .arg(QString::number(m_library->items().size()), logSafe(m_library->folder()), label(ScreenshotRetentionSetting::stored()),
                QString::number(m_library->limits().maxItems), QString::number(m_library->limits().maxBytes / (1024 * 1024))));
}

void ScreenshotHistoryController::stopTakingWork()
{
    m_cleanupTimer.stop();
    // Its thread hands imports to the library's queue: none may come once the library is told
    // to finish.
    m_monitor.reset();
}

void ScreenshotHistoryController::finishWorkInHand()
{
    m_readers.clear();
    m_readers.waitForDone();
    m_pasteService->finishPending();
    m_library->waitUntilIdle();
}

void ScreenshotHistoryController::recordCapture(const Capture& capture)
{
    // Counts the captures handed over, whatever the library then does with them.
    ++m_recorded;
    const std::string_view kind = rawValue(capture.kind);
    const QString name = QStringLiteral("Pixoranda ") + QString::fromLatin1(kind.data(), qsizetype(kind.size()))
        + QStringLiteral(" capture");
    m_library->addCapture(capture.image, name, capture.pixelDensity());
}

// The menu has no parent, so it belongs to the caller. The submenu, the action group and the
// connections go with it.
QMenu* ScreenshotHistoryController::makeMenuItem()
{
    auto* menu = new QMenu(QStringLiteral("Screenshot History"));
    QMenu* retention = menu->addMenu(QStringLiteral("Keep History For"));
    retention->setTitle(QStringLiteral("Keep History For"));
    auto* group = new QActionGroup(retention);
    group->setExclusive(true);
    const ScreenshotRetention stored = ScreenshotRetentionSetting::stored();
    const QPointer<ScreenshotHistoryController> self(this);
    for (const auto& [value, raw] : screenshotRetentionNames) {
        QAction* action = retention->addAction(label(value));
        action->setCheckable(true);
        action->setChecked(value == stored);
        // The raw value travels in the action's data, and both the trigger handler and
        // pickRetention compare by it, so the visible label can change freely.
        action->setData(QString::fromLatin1(raw.data(), qsizetype(raw.size())));
        group->addAction(action);
        connect(action, &QAction::triggered, retention, [self, action, retention] {
            const std::optional<ScreenshotRetention> picked = screenshotRetentionFromRawValue(action->data().toString().toStdString());
            if (!picked)
                return;
            // Stored even when the history is gone, as the menu outlives nothing else.
            ScreenshotRetentionSetting::store(*picked);
            if (self)
                self->pickRetention(*picked, retention);
        });
    }
    QAction* clear = menu->addAction(QStringLiteral("Clear Screenshot History…"));
    connect(clear, &QAction::triggered, menu, [self] { if (self) self->clearHistory(); });
    return menu;
}

void ScreenshotHistoryController::pickRetention(ScreenshotRetention retention, QMenu* menu)
{
    m_library->setRetention(retention);
    // setChecked emits toggled but not triggered, so updating the marks does not run the trigger
    // handler again.
    for (QAction* action : menu->actions())
        action->setChecked(action->data().toString().toStdString() == rawValue(retention));
    log(QStringLiteral("Keep history for: ") + label(retention));
}

void ScreenshotHistoryController::clearHistory()
{
    // While the panel is up the key monitor takes the key presses of our other windows, so the
    // alert could not be answered from the keyboard.
    closePanel(QStringLiteral("clear history"));
    const int count = int(m_library->items().size());
    const QString message = QStringLiteral("Clear screenshot history?");
    // With nothing to clear the alert only informs, and its answer is ignored.
    if (count == 0) {
        m_services.confirm(message, QStringLiteral("History is already empty."), false);
        return;
    }
    const QString informative = QStringLiteral("This deletes Pixoranda's copies of %1 screenshot%2. Your original files aren't touched. This can't be undone.")
                                    .arg(count)
                                    .arg(count == 1 ? QString() : QStringLiteral("s"));
    if (m_services.confirm(message, informative, true))
        m_library->clear();
}

void ScreenshotHistoryController::showLog()
{
    // The window is made on the first call and kept, so later calls only bring it forward, with
    // its size and place as the user left them.
    if (!m_logWindow) {
        auto* view = new ScreenshotHistoryLogView(m_log, m_library->folder());
        view->setWindowTitle(QStringLiteral("Screenshot History Log"));
        view->resize(760, 440);
        // 380 and 220 are half of the 760 by 440 size, which centres the window.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            view->move(screen->availableGeometry().center() - QPoint(380, 220));
        m_logWindow.reset(view);
    }
    bringToFront(m_logWindow.get());
}

}
