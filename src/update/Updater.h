#pragma once
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace pixoranda {

// A downloaded update, as the updater describes it.
struct UpdateItem {
    QString displayVersion;
    bool critical = false;
};

// What an updater tells its delegate. All of it arrives on the GUI thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // An update is downloaded and checked; `installNow` installs it and restarts the application.
    // Answering true leaves the moment of installation to the delegate.
    virtual bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) = 0;
    // A check ended, with or without an error.
    virtual void didFinishUpdateCycle(const std::optional<QString>& error) = 0;
    // A check, a download or an installation failed.
    virtual void didAbort(const QString& error) = 0;
    // The update is in place; `relaunch` ends this process and starts the new version. The
    // delegate runs it when the application may be restarted: an installation takes a while, and
    // what the user started meanwhile must not be lost to it.
    virtual void didInstallUpdate(std::function<void()> relaunch) = 0;
    // What the updater is busy with that takes a while, for the user to read ("Installing the
    // update…"), or none once it is done.
    virtual void didChangeActivity(const std::optional<QString>& activity) { (void)activity; }
};

// The software-update machinery the update controller drives: it finds, checks, downloads and
// installs new versions. Made started, with its delegate.
class Updater {
public:
    virtual ~Updater() = default;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;
    virtual bool sessionInProgress() const = 0;
    // A silent check: nothing is shown, whatever it finds.
    virtual void checkForUpdatesInBackground() = 0;
    // A check the user asked for: its outcome is shown in a small dialog.
    virtual void checkForUpdates() = 0;
};

}
