/*
 * Drives UpdateController with a fake updater and a manual clock, so its rules run without a
 * network or real waiting. The fixture's `announce` hands the controller an operation that raises
 * a counter; a test then changes idle time, safety or the clock and reads that counter. start()
 * comes first, because it makes the updater through which announcements and failures arrive. One
 * test uses the process-wide shared controller instead.
 */
#include "support/FakeUpdater.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::test;
using namespace std::chrono_literals;

TEST(UpdateController, SafeToRestartUntilTheShellSaysOtherwiseAndStartsNothingUnconfigured)
{
    // This instance lives as long as the process, so what a test sets on it stays for later ones.
    UpdateController& updates = UpdateController::shared();
    EXPECT_EQ(&updates, &UpdateController::shared());
    EXPECT_TRUE(updates.isSafeToRestart());
    bool safe = false;
    updates.setIsSafeToRestart([&] { return safe; });
    EXPECT_FALSE(updates.isSafeToRestart());
    // The predicate is asked on each call and its answer is not cached, so the change shows
    // without setting it again.
    safe = true;
    EXPECT_TRUE(updates.isSafeToRestart());
    updates.start();
    updates.start();
    EXPECT_EQ(updates.controller(), nullptr);
    // Takes back the predicate, which refers to a local variable that ends with this test.
    updates.setIsSafeToRestart({});
}

TEST(UpdateController, WithoutAKeyEveryStartLogsAndNothingRuns)
{
    ControllerFixture fixture("");
    for (int call = 0; call < 2; ++call) {
        // Each call is captured separately, which proves that the second start logs as well.
        testing::internal::CaptureStderr();
        fixture.controller->start();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Updates: Updates are off: this build carries no update-signing public key\n");
    }
    EXPECT_EQ(fixture.controller->controller(), nullptr);
    EXPECT_EQ(fixture.updater->made, 0);
    EXPECT_FALSE(fixture.controller->hasSafeMomentTimer());
    EXPECT_FALSE(fixture.controller->hasObservers());
    // No scheduled call may remain, or a controller without a key would still wake up.
    EXPECT_EQ(fixture.clock.pendingCalls(), 0);
}

TEST(UpdateController, StartingTwiceWithAKeyActsOnce)
{
    ControllerFixture fixture;
    fixture.updater->lastCheck = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    // Created before start(), which publishes the date, so that this signal is counted.
    QSignalSpy lastCheck(fixture.controller.get(), &UpdateController::lastCheckChanged);
    fixture.controller->start();
    fixture.controller->start();
    EXPECT_EQ(fixture.updater->made, 1);
    EXPECT_TRUE(fixture.updater->automaticChecks);
    EXPECT_TRUE(fixture.updater->automaticDownloads);
    EXPECT_EQ(fixture.updater->backgroundChecks, 1);
    EXPECT_EQ(fixture.controller->lastCheck(), fixture.updater->lastCheck);
    EXPECT_EQ(lastCheck.count(), 1);
    // A second start that was not ignored would leave a second scheduled call here.
    EXPECT_EQ(fixture.clock.pendingCalls(), 1);

    // A finished cycle that leaves the date as it was publishes nothing.
    fixture.updater->delegate->didFinishUpdateCycle(std::nullopt);
    EXPECT_EQ(lastCheck.count(), 1);
}

TEST(UpdateController, NoStartupCheckWhileASessionRuns)
{
    ControllerFixture fixture;
    fixture.updater->sessionInProgress = true;
    fixture.controller->start();
    EXPECT_EQ(fixture.updater->backgroundChecks, 0);
}

// The rules in order: without an operation nothing installs; force overrides the rest; otherwise
// it must be safe; a critical update then needs no idle time; an ordinary one needs 300 idle
// seconds, or 60 once it has waited more than a day.
TEST(UpdateController, InstallRules)
{
    struct Case {
        const char* name;
        bool hasOperation;
        bool force;
        bool safe;
        bool critical;
        double idle;
        std::chrono::seconds waited;
        bool installs;
    };
    // The last five cases sit on the limits: 299 against 300 idle seconds, exactly 86400 waited
    // seconds against one more, and 59 against 60 idle seconds after that day.
    const Case cases[] = {
        { "no operation", false, false, true, false, 1000, 0s, false },
        { "no operation, forced", false, true, true, false, 1000, 0s, false },
        { "forced while unsafe and active", true, true, false, false, 0, 0s, true },
        { "unsafe", true, false, false, true, 1000, 0s, false },
        { "critical while active", true, false, true, true, 0, 0s, true },
        { "idle 299", true, false, true, false, 299, 0s, false },
        { "idle 300", true, false, true, false, 300, 0s, true },
        { "waited 86400, idle 60", true, false, true, false, 60, 86400s, false },
        { "waited 86401, idle 59", true, false, true, false, 59, 86401s, false },
        { "waited 86401, idle 60", true, false, true, false, 60, 86401s, true },
    };
    for (const Case& c : cases) {
        ControllerFixture fixture;
        fixture.controller->start();
        fixture.controller->setIsSafeToRestart([&] { return c.safe; });
        int installs = 0;
        if (c.hasOperation) {
            fixture.idle = 0; // the announcement's own attempt must not install
            // Zero idle time does not hold back a critical update, so the announcement is also
            // made while unsafe. The case's own answer is put back afterwards.
            fixture.controller->setIsSafeToRestart([] { return false; });
            fixture.announce(QStringLiteral("2.0"), c.critical, installs);
            fixture.controller->setIsSafeToRestart([&] { return c.safe; });
            ASSERT_EQ(installs, 0) << c.name;
        }
        // Step the clock without letting the timer's own tick decide.
        fixture.idle = 0;
        // With zero idle time the ticks on the way cannot install an ordinary update, and the
        // critical cases do not advance at all. The attempt below is thus the one that decides.
        fixture.clock.advance(c.waited);
        fixture.idle = c.idle;
        fixture.controller->tryInstall(c.force);
        EXPECT_EQ(installs, c.installs ? 1 : 0) << c.name;
        // An installation takes the operation away; a refused attempt keeps it for the next one.
        EXPECT_EQ(fixture.controller->hasInstallNow(), c.hasOperation && !c.installs) << c.name;
    }
}

TEST(UpdateController, TheTimerInstallsOnceTheUserIsAway)
{
    ControllerFixture fixture;
    fixture.controller->start();
    int installs = 0;
    fixture.announce(QStringLiteral("2.0"), false, installs);
    EXPECT_TRUE(fixture.controller->isUpdateWaiting());
    EXPECT_EQ(fixture.controller->waitingVersion(), QStringLiteral("2.0"));
    fixture.clock.advance(60s);
    EXPECT_EQ(installs, 0);
    // Exactly the limit for an ordinary update. Nothing calls tryInstall here, so the next tick of
    // the timer has to notice it.
    fixture.idle = 300;
    fixture.clock.advance(60s);
    EXPECT_EQ(installs, 1);
    fixture.clock.advance(60s);
    EXPECT_EQ(installs, 1); // the operation was taken
}

TEST(UpdateController, ANewAnnouncementReplacesTheOperationAndRestartsTheDay)
{
    ControllerFixture fixture;
    fixture.controller->start();
    int first = 0, second = 0;
    fixture.announce(QStringLiteral("2.0"), false, first);
    fixture.clock.advance(86000s);
    fixture.announce(QStringLiteral("2.1"), false, second);
    EXPECT_EQ(fixture.controller->waitingVersion(), QStringLiteral("2.1"));
    // 87000 seconds have passed since the first announcement but only 1000 since the second. An
    // idle time of 60 is enough only after a full day, so nothing may install.
    fixture.clock.advance(1000s); // a day since the first, not since the second
    fixture.idle = 60;
    fixture.controller->tryInstall(false);
    EXPECT_EQ(first + second, 0);
    // Now 87400 seconds since the second. A tick on the way may already install it; the attempt
    // below then finds no operation, and the count is 1 either way.
    fixture.clock.advance(86400s);
    fixture.controller->tryInstall(false);
    // The replaced operation must never run, or the older version would be installed.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(UpdateController, ACriticalUpdateStaysCritical)
{
    ControllerFixture fixture;
    fixture.controller->start();
    // Keeps the first, critical announcement from installing at once, so that the second can
    // replace it.
    fixture.controller->setIsSafeToRestart([] { return false; });
    int first = 0, second = 0;
    fixture.announce(QStringLiteral("2.0"), true, first);
    fixture.announce(QStringLiteral("2.1"), false, second);
    EXPECT_TRUE(fixture.controller->isCritical());
    fixture.controller->setIsSafeToRestart([] { return true; });
    // The fixture's starting idle time is too short for an ordinary update, so this installs only
    // because the critical flag outlived the newer, ordinary announcement.
    fixture.controller->tryInstall(false);
    EXPECT_EQ(second, 1);
}

TEST(UpdateController, AFailedInstallClearsTheWaitingState)
{
    ControllerFixture fixture;
    fixture.controller->start();
    int installs = 0;
    fixture.announce(QStringLiteral("2.0"), false, installs);
    // Created after the announcement, so it counts only the change back to not waiting.
    QSignalSpy waiting(fixture.controller.get(), &UpdateController::isUpdateWaitingChanged);

    // A check that fails while the update still waits leaves it waiting.
    testing::internal::CaptureStderr();
    // The operation has not been taken yet, so this failure belongs to a check and the staged
    // update stays usable.
    fixture.updater->delegate->didAbort(QStringLiteral("offline"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Updates: Update check failed: offline\n");
    EXPECT_TRUE(fixture.controller->isUpdateWaiting());

    fixture.controller->tryInstall(true);
    ASSERT_EQ(installs, 1);
    testing::internal::CaptureStderr();
    // The same call after the operation was taken means that the installation failed, and the
    // waiting state goes.
    fixture.updater->delegate->didAbort(QStringLiteral("could not swap in the new version"));
    // Ends the capture. The text is not compared here.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fixture.controller->isUpdateWaiting());
    EXPECT_EQ(fixture.controller->waitingVersion(), std::nullopt);
    EXPECT_FALSE(fixture.controller->hasInstallNow());
    EXPECT_EQ(waiting.count(), 1);
}

TEST(UpdateController, AWakeChecksOnceUnlessASessionRuns)
{
    ControllerFixture fixture;
    fixture.controller->start();
    ASSERT_TRUE(fixture.wake);
    emit fixture.wake->woke();
    // One check from start() and one from the wake.
    EXPECT_EQ(fixture.updater->backgroundChecks, 2);
    fixture.updater->sessionInProgress = true;
    emit fixture.wake->woke();
    EXPECT_EQ(fixture.updater->backgroundChecks, 2);
}

// A check needs a change from offline to online. The first report has nothing before it to differ
// from, and a repeated "online" is no change.
TEST(UpdateController, OnlyAReturnAfterBeingOfflineChecks)
{
    struct Case {
        const char* name;
        std::vector<bool> reports;
        bool busy;
        int checks;
    };
    const Case cases[] = {
        { "first report online", { true }, false, 0 },
        { "first report offline", { false }, false, 0 },
        { "offline then online", { true, false, true }, false, 1 },
        { "online repeated", { true, true, true }, false, 0 },
        { "offline, online, online", { false, true, true }, false, 1 },
        { "return during a session", { false, true }, true, 0 },
    };
    for (const Case& c : cases) {
        ControllerFixture fixture;
        fixture.controller->start();
        ASSERT_TRUE(fixture.network);
        // Leaves out the check that start() makes, so only those caused by reports are counted.
        const int before = fixture.updater->backgroundChecks;
        // Set after start(), so a busy case still gets its startup check and only the return is
        // held back.
        fixture.updater->sessionInProgress = c.busy;
        for (const bool online : c.reports) {
            emit fixture.network->reported(online);
            // Lets anything queued by this report run before the next one arrives.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(fixture.updater->backgroundChecks - before, c.checks) << c.name;
    }
}

TEST(UpdateController, TheOneDayWaitCountsTheTimeTheComputerSlept)
{
    ControllerFixture fixture;
    fixture.controller->start();
    fixture.idle = 60;
    int installs = 0;
    fixture.announce(QStringLiteral("2.0"), false, installs);
    // 86000 seconds are 400 short of a day, and 60 idle seconds do not suffice before that.
    fixture.asleep = 86000s;
    fixture.controller->tryInstall(false);
    EXPECT_EQ(installs, 0) << "not yet a day";
    // One second past the day, which comes from sleep alone.
    fixture.asleep = 86401s; // the monotonic clock has not moved at all
    fixture.controller->tryInstall(false);
    EXPECT_EQ(installs, 1);
}

TEST(UpdateController, ThePaneHearsWhatTheUpdaterIsBusyWith)
{
    ControllerFixture fixture;
    fixture.controller->start();
    QSignalSpy changes(fixture.controller.get(), &UpdateController::activityChanged);
    EXPECT_FALSE(fixture.controller->activity());
    fixture.updater->delegate->didChangeActivity(QStringLiteral("Installing the update…"));
    fixture.updater->delegate->didChangeActivity(QStringLiteral("Installing the update…"));
    EXPECT_EQ(fixture.controller->activity(), QStringLiteral("Installing the update…"));
    fixture.updater->delegate->didChangeActivity(std::nullopt);
    EXPECT_FALSE(fixture.controller->activity());
    // One change sets the text and one clears it. The repeated text in between gives no signal.
    EXPECT_EQ(changes.count(), 2);
}
