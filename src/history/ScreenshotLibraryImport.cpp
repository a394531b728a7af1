#include "history/ScreenshotLibrary.h"

#include "history/PictureDecoder.h"
#include "history/ScreenshotHistoryLog.h"
#include "history/Sha256.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cerrno>
#include <unistd.h>
#include <sys/stat.h>
#include <unordered_set>

namespace pixoranda {

namespace {

using Kind = ScreenshotHistoryLog::Kind;
using Outcome = ScreenshotLibrary::ImportResult::Outcome;

// 1–5 letters and digits, lower-cased; empty means PNG. Anything else could put a dot, a slash or
// a second extension into the file name, and no picture type needs it.
std::optional<QString> pictureExtension(const QString& ext)
{
    if (ext.isEmpty())
        return QStringLiteral("png");
    if (ext.size() > 5)
        return std::nullopt;
    for (const QChar c : ext)
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return std::nullopt;
    return ext.toLower();
}

ScreenshotLibrary::ImportResult failed(QString reason) { return { Outcome::failed, std::nullopt, std::move(reason) }; }

// The plain name of an item's picture when it lies directly inside the folder: only such a file is
// ever moved or deleted, whatever the index said.
std::optional<QString> pictureNameInside(const QString& folder, const QString& file)
{
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + file);
    if (QFileInfo(path).absolutePath() != folder)
        return std::nullopt;
    return QFileInfo(path).fileName();
}

}

QString ScreenshotLibrary::trashFolder(const QString& folder) { return folder + QStringLiteral("/.trash"); }
QString ScreenshotLibrary::heldName(const QString& name) { return heldPrefix() + name; }

bool ScreenshotLibrary::isRegularFile(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QString ScreenshotLibrary::picturePath(const QString& file) const { return m_folder + QLatin1Char('/') + file; }

ScreenshotLibrary::ImportResult ScreenshotLibrary::importData(const QByteArray& data, const QString& ext,
    ScreenshotItem::Source source, const std::optional<QString>& originalName, const QImage& decoded)
{
    requireQueue("importData");
    const std::optional<QString> extension = pictureExtension(ext);
    if (!extension)
        return failed(QStringLiteral("not an image"));

    const QString sha256 = sha256Hex(data);
    reachStep(ImportStep::hashed);
    if (const auto held = m_hashes.find(sha256); held != m_hashes.end()) {
        const ScreenshotItem item = held->second;
        ScreenshotHistoryLog::post(Kind::duplicate,
            QStringLiteral("%1: %2 is already in history (%3, first from %4)")
                .arg(label(source), logSafe(originalName.value_or(QStringLiteral("image"))), item.shortHash(), label(item.source)));
        if (!isRegularFile(picturePath(item.file))) {
            if (auto restoreFailure = restoreMissingPicture(item, data))
                return *restoreFailure;
        }
        return { Outcome::duplicate, item, {} };
    }

    const std::optional<QSize> size = PictureDecoder::probe(data);
    if (!size)
        return failed(QStringLiteral("not an image"));

    const QDateTime now = m_now();
    const QString name = QLocale::c().toString(now.toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss-zzz"))
        + QLatin1Char('-') + sha256.left(12) + QLatin1Char('.') + *extension;
    Paths::ensureFolder(m_folder);
    auto picture = QFileInfo(m_folder).isDir() ? AtomicFile::prepare(picturePath(name), data)
                                               : std::unexpected(QStringLiteral("Cannot create the folder ") + m_folder);
    if (!picture) {
        ScreenshotHistoryLog::post(Kind::warning, QStringLiteral("Couldn't save to history: ") + logSafe(picture.error()));
        return failed(picture.error());
    }
    reachStep(ImportStep::pictureStaged);

    const ScreenshotItem item { name, sha256, source, now, originalName, size->width(), size->height(), std::int64_t(data.size()) };
    // The list as it was, for a save that fails: the shots the new one would push out stay.
    const std::vector<ScreenshotItem> itemsBefore = m_queueItems;
    const std::unordered_map<QString, ScreenshotItem> hashesBefore = m_hashes;
    m_queueItems.insert(m_queueItems.begin(), item);
    m_hashes[sha256] = item;
    const Pruning pruned = pruning();
    forget(pruned.removed);
    // An import larger than the size limit is removed again at once; its picture never appears.
    const bool kept = m_hashes.contains(sha256);
    // Out of the folder before the index stops listing them, so that a kill in between leaves
    // neither a listed shot without its picture nor a picture no index lists: the launch puts back
    // what the index still lists and drops the rest.
    const std::vector<QString> held = holdPictures(pruned.removed);

    auto undo = [&](const QString& reason) {
        m_queueItems = itemsBefore;
        m_hashes = hashesBefore;
        putBack(held);
        picture->discard();
        ScreenshotHistoryLog::post(Kind::warning, QStringLiteral("Couldn't save to history: ") + logSafe(reason));
        return failed(reason);
    };
    if (const auto saved = save(); !saved)
        return undo(saved.error());
    reachStep(ImportStep::indexSaved);
    if (kept) {
        if (const auto committed = picture->commit(); !committed) {
            ImportResult result = undo(committed.error());
            saveOrWarn();
            return result;
        }
    } else {
        picture->discard();
    }
    if (!pruned.removed.empty()) {
        trashPicturesAndThumbnails(pruned.removed, held);
        logCleanup(QStringLiteral("add"), pruned);
    }
    reachStep(ImportStep::pictureCommitted);
    AtomicFile::syncFolder(m_folder);
    reachStep(ImportStep::folderSynced);
    // Made now, while the item is held: made later, after a burst's further imports, they could be
    // for an item that the limits have removed meanwhile. The caller's picture can go once this returns.
    if (kept && !decoded.isNull())
        makeThumbnails(sha256, decoded);
    publish();

    ScreenshotHistoryLog::post(source == ScreenshotItem::Source::pixoranda ? Kind::pixoranda : Kind::screenshotFolder,
        QStringLiteral("Added %1 %2×%3 (%4 KB, %5)")
            .arg(logSafe(originalName.value_or(QStringLiteral("capture"))), QString::number(item.pixelWidth),
                QString::number(item.pixelHeight), QString::number(data.size() / 1024), item.shortHash()));
    return { Outcome::added, item, {} };
}

std::optional<ScreenshotLibrary::ImportResult> ScreenshotLibrary::restoreMissingPicture(const ScreenshotItem& held,
    const QByteArray& data)
{
    // The entry stays, so the same bytes must bring its picture back rather than be turned away.
    Paths::ensureFolder(m_folder);
    auto picture = AtomicFile::prepare(picturePath(held.file), data);
    auto committed = picture ? picture->commit() : std::unexpected(picture.error());
    if (!committed) {
        ScreenshotHistoryLog::post(Kind::warning, QStringLiteral("Couldn't save to history: ") + logSafe(committed.error()));
        return failed(committed.error());
    }
    AtomicFile::syncFolder(m_folder);
    return std::nullopt;
}

ScreenshotLibrary::Pruning ScreenshotLibrary::pruning() const
{
    Pruning result;
    std::vector<ScreenshotItem> kept;
    const std::optional<std::chrono::seconds> age = maxAge(m_retention);
    const QDateTime cutOff = age ? m_now().addSecs(-age->count()) : QDateTime();
    for (const ScreenshotItem& item : m_queueItems)
        (age && item.date < cutOff ? result.removed : kept).push_back(item);
    while (int(kept.size()) > m_limits.maxItems) {
        result.removed.push_back(kept.back());
        kept.pop_back();
    }
    for (const ScreenshotItem& item : kept)
        result.total += byteSize(item);
    while (result.total > m_limits.maxBytes && !kept.empty()) {
        result.total -= byteSize(kept.back());
        result.removed.push_back(kept.back());
        kept.pop_back();
    }
    result.left = int(kept.size());
    return result;
}

void ScreenshotLibrary::logCleanup(const QString& reason, const Pruning& pruning) const
{
    ScreenshotHistoryLog::post(Kind::info,
        QStringLiteral("Cleanup (%1): removed %2 old shot(s); %3 left, %4 KB")
            .arg(logSafe(reason), QString::number(pruning.removed.size()), QString::number(pruning.left),
                QString::number(pruning.total / 1024)));
}

int ScreenshotLibrary::cleanup(const QString& reason, bool persist)
{
    requireQueue("cleanup");
    const Pruning pruned = pruning();
    if (pruned.removed.empty())
        return 0;

    removeFiles(pruned.removed);
    logCleanup(reason, pruned);
    if (persist) {
        saveOrWarn();
        publish();
    }
    return int(pruned.removed.size());
}

std::int64_t ScreenshotLibrary::byteSize(const ScreenshotItem& item) const
{
    if (item.bytes)
        return *item.bytes;
    struct stat info {};
    const QString path = picturePath(item.file);
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return info.st_size;
}

void ScreenshotLibrary::removeFiles(const std::vector<ScreenshotItem>& items)
{
    requireQueue("removeFiles");
    forget(items);
    trashPicturesAndThumbnails(items, {});
}

void ScreenshotLibrary::forget(const std::vector<ScreenshotItem>& items)
{
    std::unordered_set<QString> hashes;
    for (const ScreenshotItem& item : items) {
        hashes.insert(item.sha256);
        m_hashes.erase(item.sha256);
    }
    std::erase_if(m_queueItems, [&](const ScreenshotItem& item) { return hashes.contains(item.sha256); });
}

void ScreenshotLibrary::trashPicturesAndThumbnails(const std::vector<ScreenshotItem>& items, const std::vector<QString>& held)
{
    for (const ScreenshotItem& item : items) {
        if (const std::optional<QString> name = pictureNameInside(m_folder, item.file))
            moveToTrash(m_folder, std::ranges::count(held, *name) ? heldName(*name) : *name, m_folder);
        for (const QString& thumbnail : thumbnailPaths(item.sha256))
            moveToTrash(m_thumbnailFolder, QFileInfo(thumbnail).fileName(), m_thumbnailFolder);
    }
    if (!items.empty())
        emptyTrashLater();
}

std::vector<QString> ScreenshotLibrary::holdPictures(const std::vector<ScreenshotItem>& items) const
{
    // Renamed in place, which costs no more than the move into the trash that follows.
    std::vector<QString> held;
    for (const ScreenshotItem& item : items) {
        const std::optional<QString> name = pictureNameInside(m_folder, item.file);
        if (name && ::rename(QFile::encodeName(picturePath(*name)).constData(), QFile::encodeName(picturePath(heldName(*name))).constData()) == 0)
            held.push_back(*name);
    }
    return held;
}

void ScreenshotLibrary::putBack(const std::vector<QString>& held) const
{
    for (const QString& name : held)
        ::rename(QFile::encodeName(picturePath(heldName(name))).constData(), QFile::encodeName(picturePath(name)).constData());
}

void ScreenshotLibrary::moveToTrash(const QString& folder, const QString& name, const QString& trashOwner) const
{
    const QByteArray from = QFile::encodeName(folder + QLatin1Char('/') + name);
    const QByteArray trash = QFile::encodeName(trashFolder(trashOwner));
    const QByteArray to = trash + '/' + QFile::encodeName(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::rename(from.constData(), to.constData()) == 0)
            return;
        if (errno != ENOENT || ::access(from.constData(), F_OK) != 0)
            break;
        // The trash folder is missing (or was just emptied and removed): make it and try again.
        ::mkdir(trash.constData(), 0700);
    }
    ::unlink(from.constData());
}

void ScreenshotLibrary::emptyTrashLater() const
{
    m_trashQueue->async([folders = std::array { trashFolder(m_folder), trashFolder(m_thumbnailFolder) }] {
        for (const QString& trash : folders) {
            const QByteArray path = QFile::encodeName(trash);
            for (const QString& name : QDir(trash).entryList(QDir::Files | QDir::Hidden | QDir::System))
                ::unlink((path + '/' + QFile::encodeName(name)).constData());
            ::rmdir(path.constData()); // fails while a removal has just put something new in
        }
    });
}

}
