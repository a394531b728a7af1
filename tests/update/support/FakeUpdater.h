/*
 * Drives a real UpdateController while a test supplies everything around it. The environment's
 * callbacks read the fixture's members each time they run, so a test changes the clock, idle time
 * or sleep and the controller sees it at its next query. The updater is handed over to the
 * controller, but its counts and answers live in a record that the fixture shares.
 */
#pragma once
#include "platform/ManualClock.h"
#include "platform/NetworkSource.h"
#include "platform/WakeSource.h"
#include "update/UpdateController.h"

#include <QPointer>
#include <memory>

namespace pixoranda::test {

// An updater that only counts what it is asked.
struct FakeUpdater final : Updater {
    // Shared ownership lets the test read the counts even after the updater is gone. The two
    // automatic flags hold the last value set; sessionInProgress and lastCheck are answers for the
    // test to choose.
    struct Record {
        // Null until makeUpdater has run, so announce() needs an updater to exist first.
        UpdaterDelegate* delegate = nullptr;
        int made = 0;
        int backgroundChecks = 0;
        int userChecks = 0;
        bool automaticChecks = false;
        bool automaticDownloads = false;
        bool sessionInProgress = false;
        std::optional<QDateTime> lastCheck;
    };
    explicit FakeUpdater(std::shared_ptr<Record> record) : record(std::move(record)) { }
    void setAutomaticallyChecksForUpdates(bool on) override { record->automaticChecks = on; }
    void setAutomaticallyDownloadsUpdates(bool on) override { record->automaticDownloads = on; }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return record->lastCheck; }
    bool sessionInProgress() const override { return record->sessionInProgress; }
    void checkForUpdatesInBackground() override { ++record->backgroundChecks; }
    void checkForUpdates() override { ++record->userChecks; }
    std::shared_ptr<Record> record;
};

// A controller over the fake updater, a manual clock, a set idle time and wake and network
// sources the test fires itself.
struct ControllerFixture {
    std::shared_ptr<FakeUpdater::Record> updater = std::make_shared<FakeUpdater::Record>();
    ManualClock clock;
    double idle = 0;
    // Time the computer spent asleep: the monotonic clock stood still, real time went on.
    std::chrono::nanoseconds asleep { 0 };
    // Ownership goes to whoever called the factory; a QPointer turns null when its source is
    // destroyed instead of dangling.
    QPointer<WakeSource> wake;
    QPointer<NetworkSource> network;
    // Declared last and so destroyed first, while the clock and the members its callbacks use
    // still exist.
    std::unique_ptr<UpdateController> controller;

    explicit ControllerFixture(QByteArray key = "a2V5")
    {
        // The callbacks capture this, so the fixture must stay at its address. With the clock at 5
        // s and asleep at 10 s, elapsedRealTime gives 15 s.
        UpdateController::Environment environment {
            .publicKey = key,
            .makeUpdater =
                [this](const QByteArray&, UpdaterDelegate& delegate) {
                    updater->delegate = &delegate;
                    ++updater->made;
                    return std::make_unique<FakeUpdater>(updater);
                },
            .clock = &clock,
            .idleSeconds = [this] { return std::optional(idle); },
            .makeWakeSource =
                [this] {
                    auto source = std::make_unique<WakeSource>();
                    wake = source.get();
                    return source;
                },
            .makeNetworkSource =
                [this] {
                    auto source = std::make_unique<NetworkSource>();
                    network = source.get();
                    return source;
                },
            .elapsedRealTime = [this] { return std::chrono::nanoseconds(clock.now().time_since_epoch()) + asleep; },
        };
        controller = std::make_unique<UpdateController>(std::move(environment));
    }

    // Announces an update through the updater's delegate; `installs` counts its installations.
    void announce(const QString& version, bool critical, int& installs)
    {
        // The callback keeps a reference to installs, which must outlive any later call of it.
        updater->delegate->willInstallUpdateOnQuit({ version, critical }, [&installs] { ++installs; });
    }
};

}
