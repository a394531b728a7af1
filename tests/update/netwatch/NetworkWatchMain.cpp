// Runs an update controller over the desktop's real network monitor and an updater that only
// counts, and prints a line for each network report and each background check it asks for. The
// network test starts it in a network namespace of its own and changes that namespace's routes.
#include "platform/ManualClock.h"
#include "platform/NetworkSource.h"
#include "platform/WakeSource.h"
#include "update/UpdateController.h"

#include <QCoreApplication>
#include <cstdio>

using namespace pixoranda;

namespace {

struct CountingUpdater final : Updater {
    void setAutomaticallyChecksForUpdates(bool) override { }
    void setAutomaticallyDownloadsUpdates(bool) override { }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return std::nullopt; }
    bool sessionInProgress() const override { return false; }
    void checkForUpdatesInBackground() override
    {
        std::printf("check %d\n", ++checks);
        std::fflush(stdout);
    }
    void checkForUpdates() override { }
    int checks = 0;
};

}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ManualClock clock;
    UpdateController::Environment environment {
        .publicKey = "a2V5",
        .makeUpdater = [](const QByteArray&, UpdaterDelegate&) { return std::make_unique<CountingUpdater>(); },
        .clock = &clock,
        .idleSeconds = [] { return std::optional(0.0); },
        .makeWakeSource = [] { return std::make_unique<WakeSource>(); },
        .makeNetworkSource =
            [] {
                auto source = std::make_unique<GioNetworkSource>();
                QObject::connect(source.get(), &NetworkSource::reported, [](bool online) {
                    std::printf("%s\n", online ? "online" : "offline");
                    std::fflush(stdout);
                });
                return source;
            },
    };
    UpdateController controller(std::move(environment));
    controller.start();
    return application.exec();
}
