#include "update/FeedUpdater.h"

#include "platform/Preferences.h"
#include "update/UpdateArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda {

namespace {

const QString lastCheckKey = QStringLiteral("updates.lastCheckedAt");

QByteArray sha256(QByteArrayView bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

bool isOwnWritableFolder(const QString& path)
{
    struct stat info;
    const QByteArray native = QFile::encodeName(path);
    return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && ::access(native.constData(), W_OK) == 0;
}

}

bool FeedUpdater::isReleaseTree(const QString& folder)
{
    return QFileInfo(QDir(folder).filePath(QString::fromLatin1(releaseMarker))).isFile();
}

bool FeedUpdater::canUpdateInstallFolder(const QString& installFolder)
{
    const QString folder = QDir::cleanPath(installFolder);
    return !folder.isEmpty() && folder != QStringLiteral("/") && isOwnWritableFolder(folder)
        && isOwnWritableFolder(QFileInfo(folder).path()) && isReleaseTree(folder);
}

FeedUpdater::FeedUpdater(Settings settings, UpdaterDelegate& delegate, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_delegate(delegate)
{
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_schedule.setInterval(3600 * 1000);
    connect(&m_schedule, &QTimer::timeout, this, &FeedUpdater::checkWhenDue);
}

FeedUpdater::~FeedUpdater()
{
    if (m_reply)
        m_reply->abort();
    if (m_busy)
        discardDownload();
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    if (on)
        m_schedule.start();
    else
        m_schedule.stop();
}

std::optional<QDateTime> FeedUpdater::lastUpdateCheckDate() const
{
    return Preferences::shared().dateValue(lastCheckKey);
}

void FeedUpdater::checkWhenDue()
{
    const std::optional<QDateTime> last = lastUpdateCheckDate();
    if (!last || last->secsTo(QDateTime::currentDateTimeUtc()) >= checkIntervalSeconds)
        check(false);
}

QNetworkReply* FeedUpdater::get(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(60 * 1000);
    // One request per connection: each file is read to its end and the connection closed, which
    // also suits plain servers that end the body by closing.
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!m_settings.extraCertificates.isEmpty())
        ssl.addCaCertificates(m_settings.extraCertificates);
    request.setSslConfiguration(ssl);
    return m_network.get(request);
}

void FeedUpdater::check(bool userInitiated)
{
    if (m_busy)
        return;
    m_busy = true;
    m_userInitiated = userInitiated;
    if (m_settings.feed.scheme() != QStringLiteral("https")) {
        fail(QStringLiteral("the feed's address is not https"));
        return;
    }
    QUrl signatureURL = m_settings.feed;
    signatureURL.setPath(signatureURL.path() + QStringLiteral(".sig"));

    // The feed and its signature are small: both are read whole, then checked together.
    struct Pair {
        QByteArray feed, signature;
        int pending = 2;
        bool failed = false;
    };
    auto pair = std::make_shared<Pair>();
    const auto fetch = [this, pair](const QUrl& url, QByteArray Pair::*into) {
        QNetworkReply* reply = get(url);
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > maximumFeedBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, pair, into] {
            reply->deleteLater();
            if (pair->failed)
                return;
            if (reply->error() != QNetworkReply::NoError || reply->url().scheme() != QStringLiteral("https")) {
                pair->failed = true;
                fail(reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("the feed is too large")
                                                                              : reply->errorString());
                return;
            }
            (*pair).*into = reply->readAll();
            if (--pair->pending == 0)
                readFeed(pair->feed, pair->signature);
        });
    };
    fetch(m_settings.feed, &Pair::feed);
    fetch(signatureURL, &Pair::signature);
}

void FeedUpdater::readFeed(const QByteArray& feedBytes, const QByteArray& signature)
{
    const auto feed = readSignedFeed(feedBytes, signature, m_settings.publicKey);
    if (!feed) {
        fail(feed.error());
        return;
    }
    Preferences::shared().setDate(lastCheckKey, QDateTime::currentDateTimeUtc());
    const std::optional<int> order = compareVersions(feed->version, m_settings.currentVersion);
    if (!order || *order <= 0) {
        finish(QStringLiteral("Pixoranda ") + m_settings.currentVersion + QStringLiteral(" is the newest version."));
        return;
    }
    if (feed->version == m_stagedVersion) {
        finish(QStringLiteral("Pixoranda ") + feed->version + QStringLiteral(" is ready to install."));
        return;
    }
    if (!m_automaticDownloads && !m_userInitiated) {
        finish(std::nullopt);
        return;
    }
    download(*feed);
}

void FeedUpdater::download(const UpdateFeed& feed)
{
    const QString folder = QDir::cleanPath(m_settings.downloadFolder);
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("could not make the download folder"));
        return;
    }
    m_download = std::make_unique<QFile>(QDir(folder).filePath(QStringLiteral("Pixoranda-") + feed.version + QStringLiteral(".zip.part")));
    if (!m_download->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("could not write the download"));
        return;
    }
    m_reply = get(feed.url);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, size = feed.size] {
        const QByteArray chunk = reply->readAll();
        if (m_download->size() + chunk.size() > size || m_download->write(chunk) != chunk.size())
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, feed] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            fail(reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("the archive is larger than the feed says")
                                                                          : reply->errorString());
            return;
        }
        if (const QByteArray rest = reply->readAll(); m_download->size() + rest.size() > feed.size || m_download->write(rest) != rest.size()) {
            fail(QStringLiteral("the archive is larger than the feed says"));
            return;
        }
        archiveArrived(feed);
    });
}

void FeedUpdater::archiveArrived(const UpdateFeed& feed)
{
    if (!m_download->flush() || m_download->size() != feed.size) {
        fail(QStringLiteral("the archive's size does not match the feed"));
        return;
    }
    m_download->close();
    if (!m_download->open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("could not read the download"));
        return;
    }
    const uchar* mapped = m_download->map(0, m_download->size());
    if (!mapped) {
        fail(QStringLiteral("could not read the download"));
        return;
    }
    const QByteArrayView bytes(reinterpret_cast<const char*>(mapped), m_download->size());
    const bool intact = sha256(bytes) == feed.sha256 && verifyEd25519(m_settings.publicKey, bytes, feed.signature);
    m_download->unmap(const_cast<uchar*>(mapped));
    m_download->close();
    if (!intact) {
        fail(QStringLiteral("the archive's checksum or signature does not match"));
        return;
    }
    if (auto checked = UpdateArchive::check(m_download->fileName()); !checked) {
        fail(checked.error());
        return;
    }
    QString staged = m_download->fileName();
    staged.chop(int(qstrlen(".part")));
    QFile::remove(staged);
    if (!m_download->rename(staged)) {
        fail(QStringLiteral("could not keep the download"));
        return;
    }
    m_download.reset();
    if (!m_staged.isEmpty() && m_staged != staged)
        QFile::remove(m_staged);
    m_staged = staged;
    m_stagedVersion = feed.version;
    finish(QStringLiteral("Pixoranda ") + feed.version
        + QStringLiteral(" is downloaded. It installs the next time you’re away for a few minutes."));
    const QString version = feed.version;
    QPointer<FeedUpdater> self(this);
    m_delegate.willInstallUpdateOnQuit({ version, feed.critical }, [self, staged, version] {
        if (self)
            self->install(staged, version);
    });
}

void FeedUpdater::install(const QString& archive, const QString& version)
{
    const QString installFolder = QDir::cleanPath(m_settings.installFolder);
    const QString unpacked = installFolder + QStringLiteral(".update-") + version;
    QDir(unpacked).removeRecursively();
    const auto abandon = [&](const QString& reason) {
        QDir(unpacked).removeRecursively();
        QFile::remove(archive);
        m_staged.clear();
        m_stagedVersion.clear();
        m_delegate.didAbort(reason);
    };
    if (!canUpdateInstallFolder(installFolder)) {
        abandon(QStringLiteral("the install folder cannot be updated"));
        return;
    }
    if (auto written = UpdateArchive::unpack(archive, unpacked); !written) {
        abandon(written.error());
        return;
    }
    if (!isReleaseTree(unpacked)) {
        abandon(QStringLiteral("the archive is not a release of Pixoranda"));
        return;
    }
    // One rename swaps the two trees: the install folder is whole before and after, never half
    // written, and the old tree lands where the new one was.
    if (::renameat2(AT_FDCWD, QFile::encodeName(unpacked).constData(), AT_FDCWD,
            QFile::encodeName(installFolder).constData(), RENAME_EXCHANGE)
        != 0) {
        abandon(QStringLiteral("could not swap in the new version: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    QDir(unpacked).removeRecursively();
    QFile::remove(archive);
    m_staged.clear();
    if (m_settings.relaunch)
        m_settings.relaunch();
}

void FeedUpdater::fail(const QString& reason)
{
    discardDownload();
    m_busy = false;
    if (m_userInitiated && m_settings.tell)
        m_settings.tell(QStringLiteral("Update check failed: ") + reason);
    m_delegate.didAbort(reason);
    m_delegate.didFinishUpdateCycle(reason);
}

void FeedUpdater::finish(const std::optional<QString>& message)
{
    m_busy = false;
    if (m_userInitiated && message && m_settings.tell)
        m_settings.tell(*message);
    m_delegate.didFinishUpdateCycle(std::nullopt);
}

void FeedUpdater::discardDownload()
{
    if (!m_download)
        return;
    m_download->close();
    m_download->remove();
    m_download.reset();
}

}
