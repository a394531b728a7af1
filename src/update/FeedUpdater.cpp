#include "update/FeedUpdater.h"

#include "platform/Preferences.h"
#include "update/UpdateArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// Size, digest and signature as the signed feed gives them, then the entries; on the worker.
std::expected<void, QString> proveArchive(const QString& path, const UpdateFeed& feed, const QByteArray& publicKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("could not read the download"));
    if (file.size() != feed.size)
        return std::unexpected(QStringLiteral("the archive's size does not match the feed"));
    const uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return std::unexpected(QStringLiteral("could not read the download"));
    const QByteArrayView bytes(reinterpret_cast<const char*>(mapped), file.size());
    const bool intact = sha256(bytes) == feed.sha256 && verifyEd25519(publicKey, bytes, feed.signature);
    file.unmap(const_cast<uchar*>(mapped));
    file.close();
    if (!intact)
        return std::unexpected(QStringLiteral("the archive's checksum or signature does not match"));
    return UpdateArchive::check(path);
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
    if (m_busy || m_installing) {
        // The check under way tells its outcome too; the user hears at once that it runs.
        if (userInitiated) {
            m_userInitiated = m_busy;
            if (m_settings.tell)
                m_settings.tell(QString::fromUtf8(checkUnderWayMessage));
        }
        return;
    }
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
    // Earlier runs' archives and broken-off downloads go; the one waiting to be installed stays.
    removeOldDownloads(m_staged);
    m_download = std::make_shared<QFile>(QDir(folder).filePath(QStringLiteral("Pixoranda-") + feed.version + QStringLiteral(".zip.part")));
    if (!m_download->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("could not write the download"));
        return;
    }
    m_received = 0;
    m_reply = get(feed.url);
    QNetworkReply* reply = m_reply;
    // A bounded buffer, and the chunks written by the worker: the GUI thread neither holds the
    // archive in memory nor waits on a disk that is busy writing back.
    reply->setReadBufferSize(downloadChunkBytes);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, size = feed.size] {
        if (!receive(reply->readAll(), size))
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, feed] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            fail(reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("the archive is larger than the feed says")
                                                                          : reply->errorString());
            return;
        }
        if (!receive(reply->readAll(), feed.size)) {
            fail(QStringLiteral("the archive is larger than the feed says"));
            return;
        }
        archiveArrived(feed);
    });
}

bool FeedUpdater::receive(const QByteArray& chunk, qint64 expectedSize)
{
    if (m_received + chunk.size() > expectedSize)
        return false;
    m_received += chunk.size();
    if (!chunk.isEmpty())
        m_worker.async([file = m_download, chunk] {
            // A short write shows as a size that does not match when the archive is proven.
            file->write(chunk);
        });
    return true;
}

void FeedUpdater::archiveArrived(const UpdateFeed& feed)
{
    if (m_received != feed.size) {
        fail(QStringLiteral("the archive's size does not match the feed"));
        return;
    }
    setActivity(QString::fromUtf8(provingActivity));
    // Hashing and checking the signature of up to 512 MiB takes seconds: on the worker, after the
    // last chunk is on disk.
    const QByteArray publicKey = m_settings.publicKey;
    m_worker.async([this, file = m_download, feed, publicKey] {
        const bool written = file->flush();
        file->close();
        const std::expected<void, QString> proof = written ? proveArchive(file->fileName(), feed, publicKey)
                                                           : std::unexpected(QStringLiteral("could not write the download"));
        QMetaObject::invokeMethod(this, [this, feed, proof] { archiveProven(feed, proof); }, Qt::QueuedConnection);
    });
}

void FeedUpdater::archiveProven(const UpdateFeed& feed, const std::expected<void, QString>& proof)
{
    setActivity(std::nullopt);
    if (!m_download)
        return;
    if (!proof) {
        fail(proof.error());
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
    removeOldDownloads(staged);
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

namespace {

bool isOurUnpack(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    const QString marker = QDir(path).filePath(QString::fromLatin1(FeedUpdater::unpackMarker));
    return ::lstat(QFile::encodeName(marker).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Every "<install>.update-*" folder an earlier unpack made beside the install folder: what a kill
// during that installation left (a whole release, after the swap the old one), whatever its version.
void removeLeftOverUnpacks(const QString& installFolder)
{
    const QFileInfo install(installFolder);
    const QString prefix = install.fileName() + QStringLiteral(".update-");
    const QDir parent(install.path());
    for (const QString& name : parent.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.startsWith(prefix) && isOurUnpack(parent.filePath(name)))
            QDir(parent.filePath(name)).removeRecursively();
}

// A new folder "<install>.update-<version>-XXXXXX" beside the install folder, marked as ours; empty
// when it cannot be made.
QString makeUnpackFolder(const QString& installFolder, const QString& version)
{
    QByteArray name = QFile::encodeName(installFolder + QStringLiteral(".update-") + version + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(name.data()))
        return {};
    const QString folder = QFile::decodeName(name);
    QFile marker(QDir(folder).filePath(QString::fromLatin1(FeedUpdater::unpackMarker)));
    if (!marker.open(QIODevice::WriteOnly) || marker.write("Unpacked by Pixoranda's updater; removed with this folder.\n") < 0) {
        marker.remove();
        QDir().rmdir(folder);
        return {};
    }
    return folder;
}

// Unpacks beside the install folder and swaps the two trees in one rename; on the worker. The
// unpacked tree (after the swap the old one) lies inside a marked folder of its own, so that the
// folder is ours to remove at every moment; it and the archive are gone afterwards, whatever
// happened.
std::expected<void, QString> swapInRelease(const QString& archive, const QString& installFolder, const QString& version)
{
    QString folder;
    const auto outcome = [&]() -> std::expected<void, QString> {
        if (!FeedUpdater::canUpdateInstallFolder(installFolder))
            return std::unexpected(QStringLiteral("the install folder cannot be updated"));
        removeLeftOverUnpacks(installFolder);
        folder = makeUnpackFolder(installFolder, version);
        if (folder.isEmpty())
            return std::unexpected(QStringLiteral("could not make the folder to unpack into"));
        const QString unpacked = QDir(folder).filePath(QStringLiteral("release"));
        if (auto written = UpdateArchive::unpack(archive, unpacked); !written)
            return written;
        if (!FeedUpdater::isReleaseTree(unpacked))
            return std::unexpected(QStringLiteral("the archive is not a release of Pixoranda"));
        // One rename swaps the two trees: the install folder is whole before and after, never
        // half written, and the old tree lands where the new one was.
        if (::renameat2(AT_FDCWD, QFile::encodeName(unpacked).constData(), AT_FDCWD,
                QFile::encodeName(installFolder).constData(), RENAME_EXCHANGE)
            != 0)
            return std::unexpected(QStringLiteral("could not swap in the new version: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }();
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
    QFile::remove(archive);
    return outcome;
}

}

void FeedUpdater::install(const QString& archive, const QString& version)
{
    if (m_installing)
        return;
    m_installing = true;
    setActivity(QString::fromUtf8(installingActivity));
    // Unpacking up to 2 GiB takes a while: on the worker, and the pane says so meanwhile.
    const QString installFolder = QDir::cleanPath(m_settings.installFolder);
    m_worker.async([this, archive, installFolder, version] {
        const std::expected<void, QString> outcome = swapInRelease(archive, installFolder, version);
        QMetaObject::invokeMethod(this, [this, archive, version, outcome] { installed(archive, version, outcome); }, Qt::QueuedConnection);
    });
}

void FeedUpdater::installed(const QString& archive, const QString& version, const std::expected<void, QString>& outcome)
{
    m_installing = false;
    if (m_staged == archive) {
        m_staged.clear();
        m_stagedVersion.clear();
    }
    setActivity(std::nullopt);
    if (!outcome) {
        m_delegate.didAbort(outcome.error());
        return;
    }
    // The restart may wait a while: checks meanwhile compare with what is installed now.
    m_settings.currentVersion = version;
    if (m_settings.relaunch)
        m_delegate.didInstallUpdate(m_settings.relaunch);
}

void FeedUpdater::setActivity(const std::optional<QString>& activity) { m_delegate.didChangeActivity(activity); }

void FeedUpdater::removeOldDownloads(const QString& keep) const
{
    const QDir folder(QDir::cleanPath(m_settings.downloadFolder));
    const QStringList names = folder.entryList({ QStringLiteral("Pixoranda-*.zip"), QStringLiteral("Pixoranda-*.zip.part") }, QDir::Files);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (path != keep && !(m_download && path == m_download->fileName()))
            QFile::remove(path);
    }
}

void FeedUpdater::fail(const QString& reason)
{
    if (m_download) {
        // The partial download goes first, after the chunks still queued for it, so nothing of
        // it is left once the failure is reported.
        discardDownload();
        m_worker.async([this, reason] { QMetaObject::invokeMethod(this, [this, reason] { reportFailure(reason); }, Qt::QueuedConnection); });
        return;
    }
    reportFailure(reason);
}

void FeedUpdater::reportFailure(const QString& reason)
{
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
    // After the chunks still queued for it.
    m_worker.async([file = std::exchange(m_download, {})] {
        file->close();
        file->remove();
    });
}

}
