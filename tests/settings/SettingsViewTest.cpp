/*
 * Tests the settings view as a whole: its starting state, switching panes by mouse and keyboard,
 * the permission polling behind the reminder dot, sizes, and rendered images. Most tests build a
 * fixture around a fake probe, change its flags or act on the view, and then compare state() with
 * what the widgets show. Preferences and AppNotifications are shared by the whole process, so
 * values stored for one view are also seen by the next one built.
 */
#include "platform/AppNotifications.h"
#include "platform/Preferences.h"
#include "settings/AIConnection.h"
#include "settings/PaneHost.h"
#include "settings/SettingsPaneRow.h"
#include "settings/SettingsView.h"
#include "support/GoldenImage.h"
#include "support/SettingsFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QTextDocumentFragment>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(SettingsView, StartsOnTheAIPaneWithTheStoredAndProbedValues)
{
    Preferences& preferences = Preferences::shared();
    // Either key could influence the AI state read below, so both are cleared before the first
    // view is built.
    preferences.remove(QStringLiteral("mcp.lastConnectedAt"));
    preferences.remove(QStringLiteral("mcp.userDisconnected"));
    preferences.setBool(QStringLiteral("screenRecordingRequested"), true);

    const SettingsView fresh({});
    EXPECT_EQ(fresh.state().pane, SettingsView::Pane::ai);
    EXPECT_EQ(fresh.state().ai, SettingsView::AI::off);
    EXPECT_EQ(fresh.state().aiMessage, std::nullopt);
    EXPECT_EQ(fresh.state().checkResult, SettingsView::CheckResult {});
    EXPECT_FALSE(fresh.state().checking || fresh.state().copiedSetup || fresh.state().confirmDisconnect);
    EXPECT_FALSE(fresh.state().screenGranted); // no X display here
    EXPECT_TRUE(fresh.state().screenRequested);

    markAIConnected();
    // A second view is built because the point is the starting value: one created after the mark
    // begins with the connection on.
    const SettingsView connected({});
    EXPECT_EQ(connected.state().ai, SettingsView::AI::on);
    preferences.remove(QStringLiteral("mcp.lastConnectedAt"));
    preferences.remove(QStringLiteral("mcp.userDisconnected"));
    preferences.remove(QStringLiteral("screenRecordingRequested"));
}

TEST(SettingsView, AConnectingAssistantTurnsTheStateOnAndTheTourButtonCallsBack)
{
    int shown = 0;
    SettingsView view([&] { ++shown; });
    ASSERT_EQ(view.state().ai, SettingsView::AI::off);
    AppNotifications::shared().postAIConnected();
    EXPECT_EQ(view.state().ai, SettingsView::AI::on);

    view.setPane(SettingsView::Pane::about);
    EXPECT_EQ(view.state().pane, SettingsView::Pane::about);
    QAbstractButton* tour = nullptr;
    // Searched only after the switch to the about pane, by its visible text. The count below shows
    // that the constructor's callback runs once per click.
    for (QAbstractButton* button : view.findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Show Welcome Tour"))
            tour = button;
    ASSERT_NE(tour, nullptr);
    tour->click();
    EXPECT_EQ(shown, 1);
}

namespace {

using test::SettingsFixture;

// The screen flag comes first and accessibility second, so noAccess still has screen recording.
constexpr PermissionFlags both { true, true };
constexpr PermissionFlags noAccess { true, false };
constexpr PermissionFlags noScreen { false, true };

}

// The dot reflects the last answer the view asked for. Changing the fake probe alone must not move
// it in either direction; only a refresh or a tick does.
TEST(SettingsView, TheReminderDotFollowsTheTicksNotTheProbe)
{
    SettingsFixture settings(both);
    SettingsPaneRow* permissions = settings.view->paneRow(SettingsView::Pane::permissions);
    EXPECT_FALSE(permissions->showsReminder());

    settings.probe->flags = noAccess; // the permission went, but no tick asked yet
    EXPECT_FALSE(permissions->showsReminder());
    settings.view->refreshPermissions();
    EXPECT_TRUE(permissions->showsReminder());
    EXPECT_FALSE(settings.view->state().accessGranted);

    settings.tick(noScreen);
    EXPECT_TRUE(permissions->showsReminder());
    // The same check the other way round: with everything granted again, the dot stays until the
    // next refresh.
    settings.probe->flags = both;
    EXPECT_TRUE(permissions->showsReminder());
    settings.view->refreshPermissions();
    EXPECT_FALSE(permissions->showsReminder());
    for (const SettingsView::Pane pane : SettingsView::allPanes)
        if (pane != SettingsView::Pane::permissions) {
            // Both permissions are missing here, the strongest reason for a dot, and still no
            // other row may show one.
            settings.tick({ false, false });
            EXPECT_FALSE(settings.view->paneRow(pane)->showsReminder());
        }
}

// Counts probe calls to show that building the view asks nothing, showing it asks once straight
// away, and hiding it stops the polling.
TEST(SettingsView, AsksOnlyWhileShownAndAtOnceOnShow)
{
    SettingsFixture settings;
    EXPECT_EQ(settings.probe->probes, 0);
    EXPECT_FALSE(settings.view->isPolling());
    settings.view->show();
    EXPECT_EQ(settings.probe->probes, 1);
    EXPECT_TRUE(settings.view->isPolling());
    settings.view->hide();
    EXPECT_FALSE(settings.view->isPolling());
    // qWait keeps processing events, so a timer still running with a period of up to about a
    // second would fire here and raise the count.
    QTest::qWait(1100);
    EXPECT_EQ(settings.probe->probes, 1);
}

TEST(SettingsView, ARowClickReplacesThePaneWithAFadeAndTheSelectedRowDoesNothing)
{
    SettingsFixture settings;
    settings.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.view.get()));
    PaneHost* host = settings.view->paneHost();
    ASSERT_EQ(host->pane()->objectName(), QStringLiteral("ai"));
    SettingsPaneRow* ai = settings.view->paneRow(SettingsView::Pane::ai);
    SettingsPaneRow* permissions = settings.view->paneRow(SettingsView::Pane::permissions);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(ai)->state().selected);

    int changes = 0;
    // Connected before the first click and checked after the second, so the total of 1 covers
    // both: one change for the new pane and none for the row already selected.
    QObject::connect(settings.view.get(), &SettingsView::stateChanged, [&] { ++changes; });
    QTest::mouseClick(permissions, Qt::LeftButton);
    EXPECT_EQ(settings.view->state().pane, SettingsView::Pane::permissions);
    EXPECT_EQ(host->pane()->objectName(), QStringLiteral("permissions"));
    // The host already reports the new pane while the fade is still running, so pane() can be used
    // without waiting for the end.
    EXPECT_TRUE(host->isChanging());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(permissions)->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(ai)->state().selected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host->isChanging(); }, 2000));
    EXPECT_TRUE(host->pane()->isVisible());

    // Comparing the pointer shows that the second click keeps the same widget and does not build
    // an equal one.
    QWidget* shown = host->pane();
    QTest::mouseClick(permissions, Qt::LeftButton);
    EXPECT_EQ(host->pane(), shown);
    EXPECT_FALSE(host->isChanging());
    EXPECT_EQ(changes, 1);
}

TEST(SettingsView, TheVersionLineAndTheWindowSizes)
{
    // An empty version becomes "?", so the line never ends in a bare "Version ".
    EXPECT_EQ(SettingsView::shortVersion(QString()), QStringLiteral("?"));
    EXPECT_EQ(SettingsView::shortVersion(QStringLiteral("1.4.2")), QStringLiteral("1.4.2"));
    SettingsFixture settings;
    const auto* version = settings.view->findChild<QLabel*>(QStringLiteral("version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version ") + SettingsView::shortVersion());
    EXPECT_FALSE(SettingsView::websiteURL().has_value());
    EXPECT_FALSE(SettingsView::privacyPolicyURL().has_value());

    EXPECT_EQ(settings.view->minimumSize(), QSize(820, 560));
    settings.view->show();
    // Qt limits resize() to the minimum size, so asking for 600 by 400 gives 820 by 560.
    settings.view->resize(600, 400);
    EXPECT_EQ(settings.view->size(), QSize(820, 560));
    settings.view->resize(1300, 800);
    const QWidget* sidebar = settings.view->paneRow(SettingsView::Pane::ai)->parentWidget();
    // The sidebar keeps 8 pixels free above and below: 800 - 2 * 8 = 784. Its right edge lies at 8
    // + 220 = 228, and the pane host gets what remains after a further 64 pixels: 1300 - 228 - 64
    // = 1008.
    EXPECT_EQ(sidebar->geometry(), QRect(8, 8, 220, 784));
    EXPECT_EQ(settings.view->paneHost()->width(), 1300 - 228 - 64);
}

TEST(SettingsView, TheAIConnectionClearsTheNote)
{
    SettingsFixture settings;
    AppNotifications::shared().postAIConnected();
    EXPECT_EQ(settings.view->state().ai, SettingsView::AI::on);
    EXPECT_EQ(settings.view->state().aiMessage, std::nullopt);
}

TEST(SettingsView, PermissionsPaneGoldens)
{
    struct Case {
        PermissionFlags flags;
        bool requested;
        const char* golden;
    };
    for (const auto& [flags, requested, golden] : std::initializer_list<Case> {
             { both, false, "settings-permissions-allowed.png" },
             { { false, false }, false, "settings-permissions-missing.png" },
             { { false, true }, true, "settings-permissions-reopen.png" } }) {
        // Written before the fixture is built, as the view reads it on construction. False is
        // stored explicitly too, so a value from the previous round cannot leak into the next
        // image.
        Preferences::shared().setBool(QStringLiteral("screenRecordingRequested"), requested);
        SettingsFixture settings(flags);
        settings.view->setPane(SettingsView::Pane::permissions);
        // grab() renders the widget without showing it. Converting to one fixed format keeps the
        // comparison independent of the format the grab happens to have.
        test::compareWithGolden(settings.view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            QString::fromLatin1(golden));
    }
    Preferences::shared().remove(QStringLiteral("screenRecordingRequested"));
}

TEST(SettingsView, AStatusRowsNoteWrapsWithItsTextIntact)
{
    const QString note = QStringLiteral("Checked <today> & ready; the next check runs tomorrow at nine, or when you ask for one.");
    std::unique_ptr<QWidget> row(SettingsView::statusRow(QStringLiteral("Pixoranda 1.2"), QStringLiteral("NEW"),
        QColor(47, 107, 255), Qt::white, note));
    // heightForWidth() gives -1 when the layout does not depend on the width; 200 is used then.
    row->resize(220, row->heightForWidth(220) > 0 ? row->heightForWidth(220) : 200);
    row->layout()->activate();
    QLabel* shown = nullptr;
    // Found by its accessible name, which holds the plain note, because the label's own text is
    // rich text. The "<today>" and "&" in the note would be lost or altered if they were not
    // escaped there.
    for (QLabel* label : row->findChildren<QLabel*>())
        if (label->accessibleName() == note)
            shown = label;
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->wordWrap());
    // With a line height of 16 the label must ask for more than 32 pixels, so two lines are not
    // enough.
    EXPECT_GT(shown->heightForWidth(220), 2 * QFontMetrics(shown->font()).height()); // several lines, none cut
    EXPECT_EQ(QTextDocumentFragment::fromHtml(shown->text()).toPlainText(), note);
}

TEST(SettingsView, TheKeyboardReachesAndPressesThePaneRows)
{
    test::SettingsFixture settings;
    settings.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.view.get()));
    settings.view->activateWindow();
    SettingsPaneRow* updates = settings.view->paneRow(SettingsView::Pane::updates);
    // TabFocus means the row takes focus from the Tab key but not from a mouse click.
    EXPECT_EQ(updates->focusPolicy(), Qt::TabFocus);
    updates->setFocus(Qt::TabFocusReason);
    QTest::keyClick(updates, Qt::Key_Space);
    EXPECT_EQ(settings.view->state().pane, SettingsView::Pane::updates);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(updates)->text(QAccessible::Name), QStringLiteral("Updates"));
}
