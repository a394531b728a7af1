/*
 * Supplies the update controller with the real system: the signing key, clock, idle time, wake and
 * network sources, and a factory for the updater. The factory tests the key, the feed address and
 * the install folder first, and answers with a log line and a null updater when one is unfit.
 * Otherwise it moves its settings into the updater, along with one callback that restarts the
 * application and one that shows the user a message.
 */
#include "platform/AppVersion.h"
#include "platform/IdleTime.h"
#include "platform/Log.h"
#include "platform/NetworkSource.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"
#include "platform/ProductSettings.h"
#include "platform/WakeSource.h"
#include "update/FeedUpdater.h"
#include "update/UpdateController.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <ctime>

namespace pixoranda {

namespace {

void tellUser(const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Software Update"), message, QMessageBox::Ok);
    // The box has no parent and show() does not block, so nobody else would delete it: closing it
    // frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    box->raise();
}

// The monotonic clock stops while the computer sleeps; the boot-time clock counts that too, and
// neither jumps when the wall clock is set.
std::chrono::nanoseconds sinceBoot()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::unique_ptr<Updater> makeFeedUpdater(const QByteArray& publicKey, UpdaterDelegate& delegate)
{
    FeedUpdater::Settings settings;
    settings.publicKey = decodeUpdatePublicKey(publicKey);
    settings.feed = QUrl(ProductSettings::updateFeed(), QUrl::StrictMode);
    settings.installFolder = QCoreApplication::applicationDirPath();
    // A missing key and one of the wrong length both decode to an empty array, and strict parsing
    // leaves a malformed address without a scheme, so these two tests cover every such case.
    if (settings.publicKey.isEmpty() || settings.feed.scheme() != QStringLiteral("https")) {
        logLine("Updates: ", QStringLiteral("Updates are off: the update key or feed address is malformed"));
        return nullptr;
    }
    if (!FeedUpdater::canUpdateInstallFolder(settings.installFolder)) {
        logLine("Updates: ", QStringLiteral("Updates are off: the install folder is not this user's to replace"));
        return nullptr;
    }
    settings.currentVersion = QString::fromUtf8(appVersion());
    settings.downloadFolder = QDir(Paths::cacheFolder()).filePath(QStringLiteral("updates"));
    settings.relaunch = [] {
        // The process id and path are handed over before quit(), which only asks the event loop to
        // end.
        startRelaunch(QCoreApplication::applicationPid(), QCoreApplication::applicationFilePath());
        QCoreApplication::quit();
    };
    settings.tell = tellUser;
    return std::make_unique<FeedUpdater>(std::move(settings), delegate);
}

}

UpdateController::Environment UpdateController::Environment::system()
{
    // Designated initialisers must keep the order in which Environment declares its members.
    return {
        .publicKey = ProductSettings::updatePublicKey(),
        .makeUpdater = makeFeedUpdater,
        .clock = &Clock::system(),
        .idleSeconds = secondsSinceLastInput,
        .makeWakeSource = [] { return std::make_unique<LogindWakeSource>(); },
        .makeNetworkSource = [] { return std::make_unique<GioNetworkSource>(); },
        .elapsedRealTime = sinceBoot,
    };
}

}
