/*
 * Launches an AppDelegate against fake shell services and checks what it does from start to quit.
 * Most tests get a delegate and its services from launchedShell, whose first argument picks a
 * normal (false) or a hosted (true) launch. They then act through the menu, shortcuts, windows or
 * the delegate itself, and read the results from what the services recorded: the trace of steps,
 * selections, notices and counters. Much of the work arrives through the event loop, so many
 * checks come after a qWait or qWaitFor. Preferences::shared() and MCPSessionStore::shared() are
 * common to the tests of one process, so tests that depend on their contents clear them first.
 */
#include "app/AppDelegate.h"
#include "app/StatusMenu.h"
#include "editorwindow/EditorWindowController.h"
#include "history/ScreenshotHistoryController.h"
#include "mcp/MCPSessionStore.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/AppNotifications.h"
#include "platform/BackgroundWork.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "settings/AIConnection.h"
#include "settings/SettingsView.h"
#include "support/FakeShellServices.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace pixoranda;
using test::launchedShell;

namespace {

// Separators are written as a dash, so comparing one list checks the grouping of the rows as well
// as their order and wording.
QStringList rowTitles(const QMenu& menu)
{
    QStringList titles;
    for (const QAction* action : menu.actions())
        titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return titles;
}

// Compares the whole text, so the title has to be given with its "…" character where the row has
// one. The first match wins, and a title that no row has gives null.
QAction* row(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

}

// Launches both ways and compares the traces. The hosted one lacks "history", "bridge" and
// "updates" and keeps the other three steps in the same order. Its menu loses the history row but
// keeps Debug.
TEST(AppLaunch, StepsRunInOrderAndHostedProcessesSkipHistoryBridgeAndUpdates)
{
    const test::LaunchedShell normal = launchedShell(false);
    EXPECT_EQ(normal.services->trace,
        (std::vector<std::string> { "hotKeys", "history", "onboarding", "bridge", "updates", "prune" }));
    ASSERT_NE(normal.delegate->history(), nullptr);
    EXPECT_TRUE(normal.delegate->history()->isStarted());
    ASSERT_NE(normal.delegate->statusMenu(), nullptr);
    EXPECT_EQ(rowTitles(*normal.delegate->statusMenu()),
        (QStringList { "Capture Full Screen", "Capture Area", "Open Image…", "—", "Screenshot History", "Debug", "—",
            "Settings…", "—", "Quit Pixoranda" }));
    // The services must have been given the restart check before it can be called. The next line
    // then calls it as the services would, not through the delegate.
    ASSERT_TRUE(normal.services->isSafeToRestart);
    EXPECT_TRUE(normal.services->isSafeToRestart());

    const test::LaunchedShell hosted = launchedShell(true);
    EXPECT_EQ(hosted.services->trace, (std::vector<std::string> { "hotKeys", "onboarding", "prune" }));
    EXPECT_EQ(hosted.delegate->history(), nullptr);
    EXPECT_EQ(rowTitles(*hosted.delegate->statusMenu()),
        (QStringList { "Capture Full Screen", "Capture Area", "Open Image…", "—", "Debug", "—", "Settings…", "—",
            "Quit Pixoranda" }));
    // Without a history the log row is there and does nothing.
    QMenu* debug = row(*hosted.delegate->statusMenu(), QStringLiteral("Debug"))->menu();
    ASSERT_NE(debug, nullptr);
    ASSERT_EQ(rowTitles(*debug), QStringList { QStringLiteral("Screenshot History Log…") });
    // history() is null here, so this passes only if the row's handler copes with there being no
    // history to show.
    debug->actions().front()->trigger();

    // The quit stops the bridge in a hosted process too, then finishes what is in hand, then waits
    // for the background work (a work of its own, which the quit ends for good).
    {
        const BackgroundWork work;
        hosted.delegate->applicationWillTerminate();
    }
    // The trace runs on from the launch: its first three entries are the ones checked above, and
    // the five after them are the quit's own, in the order they must happen.
    EXPECT_EQ(hosted.services->trace, (std::vector<std::string> { "hotKeys", "onboarding", "prune", "stopBridge",
                                          "stopBackgroundWork", "finishClipboardRender", "flushCallLog", "endBackgroundWork" }));
}

// Once the launch's own work is done, and before any capture, the capture is readied once.
TEST(AppLaunch, TheCaptureIsReadiedOnceAfterTheLaunch)
{
    const test::LaunchedShell shell = launchedShell(false);
    // The count is still 0 when launchedShell returns and rises while qWait runs the event loop,
    // so the preparation is put off rather than done as a launch step. Expecting exactly 1
    // afterwards also catches one that repeats within those 20 ms.
    EXPECT_EQ(shell.services->capturePreparations, 0) << "not within the launch itself";
    QTest::qWait(20);
    EXPECT_EQ(shell.services->capturePreparations, 1);
}

// Covers both ways into the same work: the global shortcuts handed to the services, and the rows
// of the menu with the keys they show. The order of the shortcuts matters, as they are looked up
// by position.
TEST(AppLaunch, HotKeysAndMenuRowsStartCaptures)
{
    const test::LaunchedShell shell = launchedShell(true);
    const auto& shortcuts = shell.services->shortcuts;
    ASSERT_EQ(shortcuts.size(), 2u);
    EXPECT_EQ(shortcuts[0].keyCode, 20u);
    EXPECT_EQ(shortcuts[1].keyCode, 21u);
    EXPECT_EQ(shortcuts[0].modifiers, 0x1900u);
    EXPECT_EQ(shortcuts[1].modifiers, 0x1900u);
    QMenu& menu = *shell.delegate->statusMenu();
    EXPECT_EQ(row(menu, "Capture Full Screen")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+Meta+3")));
    EXPECT_EQ(row(menu, "Settings…")->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(row(menu, "Quit Pixoranda")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    // Calls the registered action directly, in place of a real key press. The selection it asks
    // for is counted after the event loop has run for a moment.
    shortcuts[1].action();
    QTest::qWait(10);
    EXPECT_EQ(shell.services->selections.size(), 1u);

    row(menu, "Settings…")->trigger();
    ASSERT_NE(shell.delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(shell.delegate->settingsWindow()->isVisible());
}

// A row's QKeySequence names the key Meta, while shownText has to write Super, with a tab between
// title and keys. "Open Image…" has no keys, so its text must come back without a tab.
TEST(AppLaunch, TheTrayMenuWritesKeysAsTheDesktopDoes)
{
    const test::LaunchedShell shell = launchedShell(true);
    const StatusMenu& menu = *shell.delegate->statusMenu();
    struct Case {
        const char* row;
        const char* shown;
    };
    for (const auto& [title, shown] : std::initializer_list<Case> {
             { "Capture Full Screen", "Capture Full Screen\tCtrl+Alt+Super+3" },
             { "Capture Area", "Capture Area\tCtrl+Alt+Super+4" },
             { "Settings…", "Settings…\tCtrl+," },
             { "Quit Pixoranda", "Quit Pixoranda\tCtrl+Q" },
             { "Open Image…", "Open Image…" },
         }) {
        // The titles are plain char literals holding a non-ASCII "…", so they are read as UTF-8.
        // toStdString below turns the shown text back into UTF-8 for the comparison.
        const QAction* action = row(menu, QString::fromUtf8(title));
        ASSERT_NE(action, nullptr) << title;
        EXPECT_EQ(menu.shownText(action).toStdString(), shown);
    }
}

TEST(AppLaunch, EveryWindowAnswersTheSettingsAndQuitKeys)
{
    const test::LaunchedShell shell = launchedShell(true, OnboardingStep::intro);
    // The spies watch the menu's own actions, so a key pressed in some window counts only if it
    // reaches that same action and not a separate handler of the window.
    QSignalSpy settings(row(*shell.delegate->statusMenu(), QStringLiteral("Settings…")), &QAction::triggered);
    QSignalSpy quit(row(*shell.delegate->statusMenu(), QStringLiteral("Quit Pixoranda")), &QAction::triggered);
    Capture capture;
    capture.image = QImage(40, 30, QImage::Format_ARGB32_Premultiplied);
    capture.rect = Rect(0, 0, 40, 30);
    shell.delegate->openEditor(capture);
    shell.delegate->showSettings();
    QWidget later; // a window made after the launch, as the history log or an alert is
    later.show();
    struct Case {
        const char* name;
        QWidget* window;
    };
    for (const auto& [name, window] : std::initializer_list<Case> {
             { "editor", shell.delegate->editors().front()->window() },
             { "settings", shell.delegate->settingsWindow() },
             { "onboarding", shell.delegate->onboarding()->window() },
             { "later", &later },
         }) {
        SCOPED_TRACE(name);
        ASSERT_NE(window, nullptr);
        // Shortcuts go to the active window, so each window is shown and activated, and the test
        // waits for that, before a key is sent.
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The spies keep counting across all four windows, so each round compares with the count
        // just before its key press rather than with a fixed number.
        const qsizetype settingsBefore = settings.size(), quitBefore = quit.size();
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(settings.size(), settingsBefore + 1);
        // The settings action can bring the settings window to the front, so the window under test
        // is made active again before the quit key.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quit.size(), quitBefore + 1);
    }
}

// While the onboarding window is open a restart is refused, and asking for onboarding again keeps
// the controller that is there, even with another step.
TEST(AppLaunch, OnboardingIsShownWhenDueAndBlocksRestartUntilItFinishes)
{
    const test::LaunchedShell shell = launchedShell(true, OnboardingStep::intro);
    OnboardingWindowController* onboarding = shell.delegate->onboarding();
    ASSERT_NE(onboarding, nullptr);
    ASSERT_NE(onboarding->window(), nullptr);
    EXPECT_TRUE(onboarding->window()->isVisible());
    EXPECT_EQ(onboarding->window()->windowTitle(), QStringLiteral("Welcome to Pixoranda"));
    EXPECT_EQ(onboarding->window()->size(), QSize(600, 660));
    EXPECT_FALSE(shell.delegate->isSafeToRestart());

    // A second request shows the same window.
    shell.delegate->showOnboarding(OnboardingStep::ai);
    EXPECT_EQ(shell.delegate->onboarding(), onboarding);

    // Finishing with true drops the controller at once, while the selection that follows comes
    // through the event loop, hence the wait of up to 2 seconds.
    OnboardingWindowController::handleFinish(true, onboarding);
    EXPECT_EQ(shell.delegate->onboarding(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.services->selections.empty(); }, 2000));
}

// Closing the window is not finishing: the controller goes and the step reached is kept, but
// nothing is marked as completed and no selection starts.
TEST(AppLaunch, ClosingTheOnboardingWindowLetsItGoWithoutFinishing)
{
    // The shared preferences may still hold this key from an earlier test, and the check below
    // that closing does not write it would then fail.
    Preferences::shared().remove(QStringLiteral("onboarding.completed"));
    const test::LaunchedShell shell = launchedShell(true, OnboardingStep::intro);
    // A recently used session would make isSafeToRestart false, and the check after closing is
    // meant to depend on the onboarding alone.
    MCPSessionStore::shared().sessions.clear();
    OnboardingWindowController* onboarding = shell.delegate->onboarding();
    ASSERT_NE(onboarding, nullptr);
    auto* view = onboarding->window()->findChild<OnboardingView*>();
    ASSERT_NE(view, nullptr);
    view->go(OnboardingStep::access);
    EXPECT_TRUE(view->isPolling());
    // A QPointer turns null when its widget is destroyed. The delegate lets go of the controller
    // immediately, but the widget may be deleted later from the event loop, so its end is waited
    // for separately.
    const QPointer<QWidget> window(onboarding->window());
    window->close();
    EXPECT_EQ(shell.delegate->onboarding(), nullptr);
    EXPECT_TRUE(shell.delegate->isSafeToRestart());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000)); // the window and its timer are gone
    EXPECT_FALSE(Preferences::shared().contains(QStringLiteral("onboarding.completed")));
    // The step is stored as a number; 2.0 is what going to the access step leaves behind.
    EXPECT_EQ(Preferences::shared().doubleValue(QStringLiteral("onboarding.step")), 2.0);
    EXPECT_TRUE(shell.services->selections.empty());

    // The next showing is a new window at the step asked for.
    shell.delegate->showOnboarding(OnboardingStep::ai);
    ASSERT_NE(shell.delegate->onboarding(), nullptr);
    EXPECT_EQ(shell.delegate->onboarding()->window()->findChild<OnboardingView*>()->step(), OnboardingStep::ai);
    OnboardingWindowController::handleFinish(false, shell.delegate->onboarding());
    EXPECT_EQ(shell.delegate->onboarding(), nullptr);
    // Both keys would outlast this test in the shared preferences, so they are removed for the
    // tests that follow.
    Preferences::shared().remove(QStringLiteral("onboarding.completed"));
    Preferences::shared().remove(QStringLiteral("onboarding.step"));
}

// The most recently used session decides, and it must have been quiet for at least 900 seconds:
// 899 is refused, 900 is accepted. A capture in hand refuses a restart by itself.
TEST(AppLaunch, IsSafeToRestartWaitsForQuietSessions)
{
    const test::LaunchedShell shell = launchedShell(true);
    auto& sessions = MCPSessionStore::shared().sessions;
    sessions.clear();
    EXPECT_TRUE(shell.delegate->isSafeToRestart());
    struct Case { qint64 secondsAgo; bool safe; };
    for (const auto& [secondsAgo, safe] : std::initializer_list<Case> { { 0, false }, { 899, false }, { 900, true }, { 5000, true } }) {
        sessions.clear();
        // This long-quiet session is there in every case, so a check that looked at just any
        // session, or at the oldest, would wrongly allow the restart at 0 and 899 seconds.
        sessions["old"].lastUsed = QDateTime::currentDateTime().addSecs(-100000);
        // Time that passes before the check only adds to the age. The 900 case therefore cannot
        // fall short, while the 899 case has just under a second to be judged.
        sessions["latest"].lastUsed = QDateTime::currentDateTime().addSecs(-secondsAgo);
        EXPECT_EQ(shell.delegate->isSafeToRestart(), safe) << secondsAgo;
    }
    // With no sessions left, the refusal below can come only from the capture that has begun.
    sessions.clear();

    shell.delegate->beginCapture(Capture::Kind::display);
    EXPECT_FALSE(shell.delegate->isSafeToRestart());
}

// Needs a run in which no connection has been recorded yet. Posting the notification is all the
// test does; the launched shell has to be listening and record the time.
TEST(AppLaunch, AnAIConnectionIsRecorded)
{
    const test::LaunchedShell shell = launchedShell(true);
    EXPECT_FALSE(lastAIConnectedAt().has_value());
    AppNotifications::shared().postAIConnected();
    EXPECT_TRUE(QTest::qWaitFor([] { return lastAIConnectedAt().has_value(); }, 2000));
}

TEST(AppLaunch, TheSettingsWindowIsMadeOnceAndKept)
{
    const test::LaunchedShell shell = launchedShell(true);
    shell.delegate->showSettings();
    QWidget* window = shell.delegate->settingsWindow();
    ASSERT_NE(window, nullptr);
    // 900 × 620, at least 820 × 560, unless the screen has less room for it in its frame.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Frame margins are known only once the window is on screen, hence the wait above. Were the
    // room 800 × 600, the expected size would be 800 × 600 and the expected minimum 800 × 560,
    // since boundedTo takes the smaller of each side.
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size().shrunkBy(window->windowHandle()->frameMargins());
    EXPECT_EQ(window->size(), QSize(900, 620).boundedTo(room));
    EXPECT_EQ(window->minimumSize(), QSize(820, 560).boundedTo(room));
    auto* view = window->findChild<SettingsView*>();
    ASSERT_NE(view, nullptr);
    // The chosen pane serves as a marker: finding it again after closing and reopening shows that
    // the view kept its state, not just that a window came back.
    view->setPane(SettingsView::Pane::permissions);
    window->close();
    shell.delegate->showSettings();
    EXPECT_EQ(shell.delegate->settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->findChild<SettingsView*>(), view);
    EXPECT_EQ(view->state().pane, SettingsView::Pane::permissions);

    // Connect builds the agent server's own bundle, in the cache folder.
    ASSERT_TRUE(view->aiPeers().buildClaudeExtension);
    const std::expected<QString, QString> bundle = view->aiPeers().buildClaudeExtension();
    ASSERT_TRUE(bundle.has_value()) << bundle.error().toStdString();
    EXPECT_EQ(*bundle, Paths::cacheFolder() + QStringLiteral("/Pixoranda.mcpb"));
    EXPECT_TRUE(QFileInfo(*bundle).isFile());

    // The connection check asks the agent server's own self-test, and hears back once.
    ASSERT_TRUE(view->aiPeers().selfTest);
    int answers = 0;
    std::optional<bool> ready;
    nlohmann::json report;
    view->aiPeers().selfTest([&](bool isReady, const nlohmann::json& answer) {
        ++answers;
        ready = isReady;
        report = answer;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 20000));
    // Leaves time for a second answer to arrive, which the count of exactly 1 would then catch.
    QTest::qWait(50);
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(report.is_object());
    ASSERT_TRUE(report.contains("ready"));
    // Either result passes; what matters is that the flag given to the callback agrees with the
    // report beside it.
    EXPECT_EQ(*ready, report["ready"].get<bool>());
}

// What cannot work in this run is off and said once, in one window: the history without a data
// folder to write (and the agent's socket, which the bridge then keeps in the runtime folder, when
// there is none of those either), the settings without a config folder to write.
TEST(AppLaunch, WhatCannotWorkIsOffAndToldOnce)
{
    // A preferences file whose folder is a file: nothing can be written there.
    const QString notAFolder = test::temporaryHome() + QStringLiteral("/launch-not-a-folder");
    {
        // Opening for writing creates the file, and the end of the block closes it. From then on a
        // path below it cannot be created, as its parent is not a folder.
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // One object serves all the cases. It is declared outside the loop so that it outlives each
    // shell that is handed a pointer to it.
    Preferences unwritable(notAFolder + QStringLiteral("/Pixoranda.conf"));
    const AppDelegate::UnusableFolder readOnlyData { QStringLiteral("/data/Pixoranda"), QStringLiteral("Read-only file system") };
    struct Case {
        const char* name;
        bool dataUsable;
        bool settingsKept;
        // Only an unusable data folder changes the steps, by leaving out "history". Settings that
        // cannot be kept alter no step and show up only in the notice.
        std::vector<std::string> trace;
        QStringList said; // parts of the window's sentences
    };
    const std::vector<Case> cases {
        { "all is well", true, true, { "hotKeys", "history", "onboarding", "bridge", "updates", "prune" }, {} },
        { "the data folder is read-only", false, true, { "hotKeys", "onboarding", "bridge", "updates", "prune" },
            { "/data/Pixoranda", "Read-only file system", "history", "AI agents" } },
        { "the config folder cannot be written", true, false, { "hotKeys", "history", "onboarding", "bridge", "updates", "prune" },
            { "Settings cannot be kept", notAFolder + QStringLiteral("/Pixoranda.conf"), "Not a directory" } },
        { "both", false, false, { "hotKeys", "onboarding", "bridge", "updates", "prune" },
            { "/data/Pixoranda", "Settings cannot be kept" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument adjusts the delegate and the services before the launch steps run, so
        // the launch itself already meets the unusable folder or preferences.
        const test::LaunchedShell shell = launchedShell(false, std::nullopt, [&](AppDelegate& delegate, test::FakeShellServices& services) {
            if (!c.dataUsable)
                delegate.unusableDataFolder = readOnlyData;
            if (!c.settingsKept)
                services.preferencesInUse = &unwritable;
        });
        EXPECT_EQ(shell.services->trace, c.trace);
        EXPECT_EQ(shell.delegate->history() != nullptr, c.dataUsable);
        if (c.said.isEmpty()) {
            EXPECT_TRUE(shell.services->notices.empty());
            continue;
        }
        ASSERT_EQ(shell.services->notices.size(), 1u) << "one window";
        // Joins the sentences of the one notice, so a part may be found in any of them. In the
        // case "both" this shows that the two problems share a window.
        const QString shown = shell.services->notices.front().join(u' ');
        for (const QString& part : c.said)
            EXPECT_TRUE(shown.contains(part)) << part.toStdString() << " in: " << shown.toStdString();
        // Later failed writes of the same run are not told again.
        unwritable.setBool(QStringLiteral("curvedArrows"), true);
        // Forces the write to be tried now, not at some later time. The wait after it gives a
        // second notice the chance to appear before the count is checked.
        unwritable.sync();
        QTest::qWait(50);
        EXPECT_EQ(shell.services->notices.size(), 1u);
    }
}

// Settings that could be kept at launch and then cannot (the disk filled up) are told when the
// first write fails, once.
TEST(AppLaunch, AWriteThatFailsLaterIsToldOnce)
{
    const QString folder = Paths::ensureFolder(test::temporaryHome() + QStringLiteral("/launch-later"));
    // Declared before the shell, and so destroyed after it, because the services hold a pointer to
    // it.
    Preferences preferences(folder + QStringLiteral("/Pixoranda.conf"));
    const test::LaunchedShell shell = launchedShell(false, std::nullopt, [&](AppDelegate&, test::FakeShellServices& services) {
        services.preferencesInUse = &preferences;
    });
    // The folder is still writable at launch, so any notice here would be about something else and
    // would spoil the count below.
    EXPECT_TRUE(shell.services->notices.empty());
    // The folder becomes a file: the next writes fail.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Three failing writes with the values 0, 1 and 2 must lead to a single notice. Each has its
    // own sync, so that they fail separately rather than as one.
    for (int i = 0; i < 3; ++i) {
        preferences.setDouble(QStringLiteral("zoom"), i);
        preferences.sync();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.services->notices.empty(); }, 5000));
    QTest::qWait(50);
    ASSERT_EQ(shell.services->notices.size(), 1u);
    EXPECT_TRUE(shell.services->notices.front().join(u' ').contains(folder + QStringLiteral("/Pixoranda.conf")));
    // The last value set is still read back from memory, although none of the three writes reached
    // the disk.
    EXPECT_EQ(preferences.doubleValue(QStringLiteral("zoom")), 2.0) << "kept while the app runs";
}
