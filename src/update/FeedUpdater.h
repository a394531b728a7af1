#pragma once
#include "update/UpdateFeed.h"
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
// rename, and restart. Nothing downloaded is kept or run when a check fails.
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
    static constexpr qint64 maximumFeedBytes = 64 * 1024;

    // The file at the top of every release tree. The install folder is swapped whole, so only a
    // folder that holds it (and nothing of the user's) may be replaced.
    static constexpr const char* releaseMarker = "PIXORANDA-RELEASE";
    static bool isReleaseTree(const QString& folder);
    // The install folder can be updated by this user: a release tree of theirs, writable, in a
    // folder that is theirs and writable too.
    static bool canUpdateInstallFolder(const QString& installFolder);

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
    void archiveArrived(const UpdateFeed& feed);
    void install(const QString& archive, const QString& version);
    void fail(const QString& reason);
    void finish(const std::optional<QString>& message);
    void discardDownload();

    Settings m_settings;
    UpdaterDelegate& m_delegate;
    QNetworkAccessManager m_network;
    QTimer m_schedule;
    bool m_automaticDownloads = false;
    bool m_busy = false;
    bool m_userInitiated = false;
    std::unique_ptr<QFile> m_download;
    QPointer<QNetworkReply> m_reply;
    QString m_staged;
    QString m_stagedVersion;
};

}
