#pragma once
#include "update/UpdateFeed.h"
#include "platform/SerialQueue.h"
#include "update/Updater.h"

#include <QFile>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkReply;

namespace pixoranda {

// The updater of our own builds: it reads a small signed JSON feed over HTTPS once a day (and when
// asked), downloads a newer release's zip archive into the cache, proves it (size, SHA-256 and
// signature from the signed feed, safe entries only) and only then hands its delegate the
// operation that installs it: unpack beside the install folder, swap the two folders in one
// rename, and restart. Nothing downloaded is kept or run when a check fails, and the cache holds
// only the newest archive. Proving and installing read and write hundreds of megabytes: both run
// on a worker thread while the GUI thread goes on, and the delegate hears what is going on.
class FeedUpdater final : public QObject, public Updater {
    Q_OBJECT
public:
    struct Settings {
        QUrl feed;               // https; its detached signature is the same address plus ".sig"
        QByteArray publicKey;    // raw Ed25519 key, 32 bytes
        QString currentVersion;
        QString downloadFolder;  // made when needed
        QString installFolder;   // swapped with the unpacked release
        // Starts the new version once this process has ended, and ends this one.
        std::function<void()> relaunch;
        // Certificates trusted besides the system's (a test's own authority).
        QList<QSslCertificate> extraCertificates;
        // Shows the outcome of a check the user asked for.
        std::function<void(const QString&)> tell;
    };

    static constexpr int checkIntervalSeconds = 86400;
    static constexpr const char* provingActivity = "Checking the downloaded update…";
    static constexpr const char* installingActivity = "Installing the update…";
    static constexpr const char* checkUnderWayMessage = "Pixoranda is already checking for updates.";
    static constexpr qint64 maximumFeedBytes = 64 * 1024;
    static constexpr qint64 downloadChunkBytes = 1024 * 1024;

    // The file at the top of every release tree. The install folder is swapped whole, so only a
    // folder that holds it (and nothing of the user's) may be replaced.
    static constexpr const char* releaseMarker = "PIXORANDA-RELEASE";
    static bool isReleaseTree(const QString& folder);
    // The install folder can be updated by this user: a release tree of theirs, writable, in a
    // folder that is theirs and writable too.
    static bool canUpdateInstallFolder(const QString& installFolder);
    // The file at the top of every folder an installation unpacks into, beside the install folder
    // ("<install>.update-<version>-XXXXXX"): a folder of such a name is removed only when it holds
    // it, since one without it is the user's.
    static constexpr const char* unpackMarker = "PIXORANDA-UPDATE-UNPACK";

    FeedUpdater(Settings settings, UpdaterDelegate& delegate, QObject* parent = nullptr);
    ~FeedUpdater() override;

    void setAutomaticallyChecksForUpdates(bool on) override;
    void setAutomaticallyDownloadsUpdates(bool on) override { m_automaticDownloads = on; }
    std::optional<QDateTime> lastUpdateCheckDate() const override;
    bool sessionInProgress() const override { return m_busy; }
    void checkForUpdatesInBackground() override { check(false); }
    void checkForUpdates() override { check(true); }

    // The archive waiting to be installed, once one is proven.
    const QString& stagedArchive() const { return m_staged; }

private:
    void check(bool userInitiated);
    void checkWhenDue();
    QNetworkReply* get(const QUrl& url);
    void readFeed(const QByteArray& feed, const QByteArray& signature);
    void download(const UpdateFeed& feed);
    // Hands a chunk of the download to the worker; false when it would exceed the feed's size.
    bool receive(const QByteArray& chunk, qint64 expectedSize);
    void archiveArrived(const UpdateFeed& feed);
    void archiveProven(const UpdateFeed& feed, const std::expected<void, QString>& proof);
    void install(const QString& archive, const QString& version);
    void installed(const QString& archive, const QString& version, const std::expected<void, QString>& outcome);
    void setActivity(const std::optional<QString>& activity);
    // Removes every archive and partial download in the cache but `keep`.
    void removeOldDownloads(const QString& keep) const;
    void fail(const QString& reason);
    void reportFailure(const QString& reason);
    void finish(const std::optional<QString>& message);
    void discardDownload();

    Settings m_settings;
    UpdaterDelegate& m_delegate;
    QNetworkAccessManager m_network;
    QTimer m_schedule;
    bool m_automaticDownloads = false;
    bool m_busy = false;
    bool m_userInitiated = false;
    std::shared_ptr<QFile> m_download; // written and closed by the worker
    qint64 m_received = 0;
    QPointer<QNetworkReply> m_reply;
    QString m_staged;
    QString m_stagedVersion;
    bool m_installing = false;
    // Last member: destroyed first, so a proof or an installation under way ends before the rest.
    SerialQueue m_worker { "pixoranda.updates.work" };
};

}
