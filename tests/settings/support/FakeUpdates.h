/*
 * Runs an UpdateController on a manual clock and an updater that does no real checking. The
 * constructor builds and starts the controller, whose makeUpdater callback stores the delegate and
 * hands out the stub. The stub reaches the fixture's fields through pointers, so the fixture must
 * stay where it was made.
 */
#pragma once
#include "platform/ManualClock.h"
#include "update/UpdateController.h"

#include <memory>

namespace pixoranda::test {

// An update controller over an updater that counts the user's checks; on when made with a key.
struct FakeUpdates {
    struct Updates final : Updater {
        int* userChecks;
        std::optional<QDateTime>* lastCheck;
        Updates(int* userChecks, std::optional<QDateTime>* lastCheck) : userChecks(userChecks), lastCheck(lastCheck) { }
        void setAutomaticallyChecksForUpdates(bool) override { }
        void setAutomaticallyDownloadsUpdates(bool) override { }
        std::optional<QDateTime> lastUpdateCheckDate() const override { return *lastCheck; }
        bool sessionInProgress() const override { return true; }
        void checkForUpdatesInBackground() override { }
        void checkForUpdates() override { ++*userChecks; }
    };

    ManualClock clock;
    int userChecks = 0;
    std::optional<QDateTime> lastCheck;
    UpdaterDelegate* delegate = nullptr;
    // Declared last so that it is destroyed first, while the clock and the fields lent to it still
    // exist.
    std::unique_ptr<UpdateController> controller;

    explicit FakeUpdates(bool on)
    {
        controller = std::make_unique<UpdateController>(UpdateController::Environment {
            .publicKey = on ? QByteArray("a2V5") : QByteArray(),
            .makeUpdater = [this](const QByteArray&, UpdaterDelegate& d) {
                delegate = &d;
                return std::make_unique<Updates>(&userChecks, &lastCheck);
            },
            .clock = &clock,
            .idleSeconds = [] { return std::optional(0.0); },
        });
        controller->start();
    }

    void finishCheck(const QDateTime& at)
    {
        // Stored before the delegate is told, so a date read during the callback is the new one.
        // The delegate is set only once makeUpdater has run.
        lastCheck = at;
        delegate->didFinishUpdateCycle(std::nullopt);
    }
};

}
