#include "platform/AppNotifications.h"
#include "platform/Preferences.h"
#include "settings/AIConnection.h"
#include "settings/SettingsView.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(SettingsView, StartsOnTheAIPaneWithTheStoredAndProbedValues)
{
    Preferences& preferences = Preferences::shared();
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
    QPushButton* tour = nullptr;
    for (QPushButton* button : view.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Show Welcome Tour"))
            tour = button;
    ASSERT_NE(tour, nullptr);
    tour->click();
    EXPECT_EQ(shown, 1);
}
