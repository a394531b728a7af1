#pragma once
#include "platform/Clock.h"
#include "update/Updater.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pixoranda {

class NetworkSource;
class WakeSource;

// Keeps the application up to date without interrupting work. The updater checks and downloads
// on its own; this object decides when a downloaded update is installed (only at a safe moment:
// the shell's predicate says yes and the user is away), and asks for extra background checks when
// the computer wakes and when the network comes back.
class UpdateController final : public QObject, private UpdaterDelegate {
    Q_OBJECT
public:
    // What the controller needs of the system; the real ones for `shared`, fakes in tests.
    struct Environment {
        // The build's update-signing public key (base64); empty turns updates off.
        QByteArray publicKey;
        // Makes the updater, started, with this controller as its delegate.
        std::function<std::unique_ptr<Updater>(const QByteArray& publicKey, UpdaterDelegate& delegate)> makeUpdater;
        Clock* clock = nullptr;
        // Seconds since the last input to any application; absent counts as active.
        std::function<std::optional<double>()> idleSeconds;
        std::function<std::unique_ptr<WakeSource>()> makeWakeSource {};
        std::function<std::unique_ptr<NetworkSource>()> makeNetworkSource {};
        // Time that also runs while the computer sleeps, for the one-day wait; the clock's own
        // time when empty.
        std::function<std::chrono::nanoseconds()> elapsedRealTime {};

        static Environment system();
    };

    static constexpr int safeMomentIntervalSeconds = 60;
    static constexpr double awaySeconds = 300;
    static constexpr double longWaitSeconds = 86400;
    static constexpr double briefAwaySeconds = 60;

    static UpdateController& shared();
    explicit UpdateController(Environment environment, QObject* parent = nullptr);
    ~UpdateController() override;

    // Asked before every automatic installation; true until the shell sets its own.
    void setIsSafeToRestart(std::function<bool()> predicate) { m_isSafeToRestart = std::move(predicate); }
    bool isSafeToRestart() const { return m_isSafeToRestart ? m_isSafeToRestart() : true; }

    // Starts automatic updates; once on, further calls do nothing. Without a key it only logs.
    void start();
    // Installs the waiting update now if the rules allow it; `force` skips them. Once it is
    // installed, restarts into it when the predicate allows (at once after a forced install).
    void tryInstall(bool force);
    void handleUpdateReady(const QString& version, std::function<void()> installNow, bool critical);

    // Present once updates are on.
    Updater* controller() const { return m_controller.get(); }
    // An installation, or the restart into an installed update, is waiting.
    bool hasInstallNow() const { return m_installNow || m_relaunch; }
    bool isUpdateWaiting() const { return m_isUpdateWaiting; }
    const std::optional<QString>& waitingVersion() const { return m_waitingVersion; }
    const std::optional<QDateTime>& lastCheck() const { return m_lastCheck; }
    // What the updater is busy with, for the pane ("Installing the update…"); none when idle.
    const std::optional<QString>& activity() const { return m_activity; }
    bool isCritical() const { return m_critical; }
    bool hasSafeMomentTimer() const { return m_timerRunning; }
    bool hasObservers() const { return m_wake || m_network; }

signals:
    void isUpdateWaitingChanged();
    void waitingVersionChanged();
    void lastCheckChanged();
    void activityChanged();

private:
    void installObservers();
    void scheduleSafeMomentTick();
    void checkInBackgroundUnlessBusy();
    void networkReported(bool online);
    void setUpdateWaiting(bool waiting);
    void setWaitingVersion(const std::optional<QString>& version);
    void setLastCheck(const std::optional<QDateTime>& date);

    bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) override;
    void didFinishUpdateCycle(const std::optional<QString>& error) override;
    void didAbort(const QString& error) override;
    void didInstallUpdate(std::function<void()> relaunch) override;
    void restartIfAllowed(bool force);
    void didChangeActivity(const std::optional<QString>& activity) override;
    std::chrono::nanoseconds realTime() const;

    Environment m_environment;
    std::function<bool()> m_isSafeToRestart;
    bool m_isUpdateWaiting = false;
    std::optional<QString> m_waitingVersion;
    std::optional<QDateTime> m_lastCheck;
    std::unique_ptr<Updater> m_controller;
    std::function<void()> m_installNow;
    // The installed update's restart, held until the predicate allows it.
    std::function<void()> m_relaunch;
    bool m_installForced = false; // the running or finished installation skipped the rules
    std::optional<QString> m_activity;
    std::optional<std::chrono::nanoseconds> m_waitingSince; // of realTime
    bool m_critical = false;
    Clock::Call m_safeMomentTick;
    bool m_timerRunning = false;
    std::unique_ptr<WakeSource> m_wake;
    std::unique_ptr<NetworkSource> m_network;
    bool m_wasOffline = false;
};

}
