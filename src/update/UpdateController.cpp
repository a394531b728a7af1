/*
 * Decides when a downloaded update may be installed and when the application may restart into it.
 * The Updater made in start() reports back through the delegate methods: a ready update leaves its
 * install operation in m_installNow, and a finished installation leaves the restart in m_relaunch.
 * Each is taken out of its member just before it runs. A repeating tick calls tryInstall, which
 * turns to the restart if one is pending and otherwise weighs whether the user is away. Waking up
 * and coming back online start further checks.
 */
#include "update/UpdateController.h"

#include "platform/Log.h"
#include "platform/NetworkSource.h"
#include "platform/WakeSource.h"

#include <QPointer>
#include <chrono>

namespace pixoranda {

namespace {

void logUpdates(const QString& message) { logLine("Updates: ", message); }

}

UpdateController& UpdateController::shared()
{
    static UpdateController* instance = new UpdateController(Environment::system()); // never released
    return *instance;
}

UpdateController::UpdateController(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
}

UpdateController::~UpdateController() = default;

void UpdateController::start()
{
    // A start that ended early, for want of a key or an updater, leaves m_controller null, so a
    // later call tries again.
    if (m_controller)
        return;
    if (m_environment.publicKey.trimmed().isEmpty()) {
        logUpdates(QStringLiteral("Updates are off: this build carries no update-signing public key"));
        return;
    }
    std::unique_ptr<Updater> updater = m_environment.makeUpdater(m_environment.publicKey, *this);
    if (!updater)
        return;
    updater->setAutomaticallyChecksForUpdates(true);
    updater->setAutomaticallyDownloadsUpdates(true);
    // Kept before the first check, because a check can end inside the call: FeedUpdater reports a
    // feed address that is not https at once, and didFinishUpdateCycle reads the date through
    // m_controller.
    m_controller = std::move(updater);
    setLastCheck(m_controller->lastUpdateCheckDate());
    // FeedUpdater's own timer first fires after an hour, so the check at start is asked for here.
    if (!m_controller->sessionInProgress())
        m_controller->checkForUpdatesInBackground();
    installObservers();
    m_timerRunning = true;
    scheduleSafeMomentTick();
}

void UpdateController::installObservers()
{
    if (m_environment.makeWakeSource) {
        m_wake = m_environment.makeWakeSource();
        connect(m_wake.get(), &WakeSource::woke, this, &UpdateController::checkInBackgroundUnlessBusy);
    }
    if (m_environment.makeNetworkSource) {
        m_network = m_environment.makeNetworkSource();
        // Queued, so that a source reporting from another thread still lands on the GUI thread.
        connect(m_network.get(), &NetworkSource::reported, this, &UpdateController::networkReported, Qt::QueuedConnection);
    }
}

void UpdateController::scheduleSafeMomentTick()
{
    QPointer<UpdateController> self(this);
    m_safeMomentTick = m_environment.clock->after(std::chrono::seconds(safeMomentIntervalSeconds), [self] {
        if (!self)
            return;
        // Armed again before trying, so the ticks go on whether or not anything gets installed.
        self->scheduleSafeMomentTick();
        self->tryInstall(false);
    });
}

void UpdateController::checkInBackgroundUnlessBusy()
{
    if (m_controller && !m_controller->sessionInProgress())
        m_controller->checkForUpdatesInBackground();
}

// Reports of offline, online, online start one check, at the second of them.
void UpdateController::networkReported(bool online)
{
    // The first report only sets the state: a check follows a return after being offline.
    if (online && m_wasOffline)
        checkInBackgroundUnlessBusy();
    m_wasOffline = !online;
}

void UpdateController::handleUpdateReady(const QString& version, std::function<void()> installNow, bool critical)
{
    logUpdates(QStringLiteral("Update %1 downloaded; waiting for a safe moment").arg(version));
    m_installNow = std::move(installNow);
    setUpdateWaiting(true);
    setWaitingVersion(version.isEmpty() ? std::nullopt : std::optional(version));
    // A newer version replaces the waiting one and starts the wait afresh.
    m_waitingSince = realTime();
    // Set but not cleared, so an ordinary update that follows a critical one is not held back for
    // idle time either.
    if (critical)
        m_critical = true;
    tryInstall(false);
}

// `force` skips both the safe-moment question and the idle time; a critical update skips only the
// idle time.
void UpdateController::tryInstall(bool force)
{
    if (m_relaunch) {
        restartIfAllowed(force);
        return;
    }
    if (!m_installNow)
        return;
    if (!force && !isSafeToRestart())
        return;
    // An unknown idle time counts as 0, as if the user had just touched the machine.
    const double idle = m_environment.idleSeconds ? m_environment.idleSeconds().value_or(0) : 0;
    bool install = force || m_critical || idle >= awaySeconds;
    // A user who is never away for awaySeconds would hold the update back for good; once it has
    // waited longer than longWaitSeconds, a pause of briefAwaySeconds is enough.
    if (!install && m_waitingSince) {
        const double waited = std::chrono::duration<double>(realTime() - *m_waitingSince).count();
        install = waited > longWaitSeconds && idle >= briefAwaySeconds;
    }
    if (!install)
        return;
    logUpdates(QStringLiteral("Installing the downloaded update now"));
    // Remembered for restartIfAllowed, so that a forced installation also restarts without asking
    // for a safe moment.
    m_installForced = force;
    // Emptied before the call: a later tick cannot run the same operation twice, and didAbort
    // takes the empty member as the sign that it was started.
    std::function<void()> installNow = std::exchange(m_installNow, {});
    installNow();
}

// Needs m_relaunch to be set, which both callers see to. Idle time is not asked about here: the
// user was judged away, or forced it, before the installation.
void UpdateController::restartIfAllowed(bool force)
{
    // Asked again: the user may have started a capture or opened an editor while it installed.
    if (!force && !m_installForced && !isSafeToRestart())
        return;
    logUpdates(QStringLiteral("Restarting into the installed update"));
    std::function<void()> relaunch = std::exchange(m_relaunch, {});
    relaunch();
}

bool UpdateController::willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow)
{
    handleUpdateReady(item.displayVersion, std::move(installNow), item.critical);
    return true;
}

// Follows didAbort after a failed check as well. FeedUpdater stores the date only once the signed
// feed has been read, so a failed fetch leaves the earlier date standing.
void UpdateController::didFinishUpdateCycle(const std::optional<QString>&)
{
    setLastCheck(m_controller ? m_controller->lastUpdateCheckDate() : std::nullopt);
}

void UpdateController::didAbort(const QString& error)
{
    logUpdates(QStringLiteral("Update check failed: ") + error);
    // An operation already taken that reports back failed to install: nothing waits any more, so
    // the pane must not offer a restart that does nothing. An installed update that waits for its
    // restart still waits, whatever a later check reports.
    if (m_isUpdateWaiting && !m_installNow && !m_relaunch) {
        setUpdateWaiting(false);
        setWaitingVersion(std::nullopt);
        m_waitingSince.reset();
    }
}

void UpdateController::didInstallUpdate(std::function<void()> relaunch)
{
    m_relaunch = std::move(relaunch);
    // When this is refused, m_relaunch stays set and the ticks ask again through tryInstall.
    restartIfAllowed(false);
    if (m_relaunch)
        logUpdates(QStringLiteral("The update is installed; restarting at the next safe moment"));
}

void UpdateController::didChangeActivity(const std::optional<QString>& activity)
{
    if (m_activity == activity)
        return;
    m_activity = activity;
    emit activityChanged();
}

// Only the difference between two readings is used, so the starting point does not matter.
std::chrono::nanoseconds UpdateController::realTime() const
{
    if (m_environment.elapsedRealTime)
        return m_environment.elapsedRealTime();
    return m_environment.clock->now().time_since_epoch();
}

void UpdateController::setUpdateWaiting(bool waiting)
{
    if (m_isUpdateWaiting == waiting)
        return;
    // Stored before the signal goes out, so a directly connected slot already reads the new value.
    m_isUpdateWaiting = waiting;
    emit isUpdateWaitingChanged();
}

void UpdateController::setWaitingVersion(const std::optional<QString>& version)
{
    if (m_waitingVersion == version)
        return;
    m_waitingVersion = version;
    emit waitingVersionChanged();
}

void UpdateController::setLastCheck(const std::optional<QDateTime>& date)
{
    if (m_lastCheck == date)
        return;
    m_lastCheck = date;
    emit lastCheckChanged();
}

}
