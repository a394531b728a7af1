#include "history/ScreenshotLibrary.h"

#include "history/PictureDecoder.h"
#include "history/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda {

namespace {

// More damaged indexes than this in one folder is no accident: the next one stays where it is.
constexpr int maxKeptIndexes = 999;

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Renames `from` to `to` unless `to` exists (errno EEXIST then): an older damaged index kept there
// is never replaced.
bool moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData()); // should it stay, the copy is kept all the same
        return true;
    }
    if (errno == EEXIST)
        return false;
    // Without hard links (FAT, some FUSE mounts) a rename that refuses to replace, where the file
    // system has one (NFS and CIFS refuse the flag with EINVAL).
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (exists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

}

std::expected<QString, QString> ScreenshotLibrary::keepDamagedIndex(const QString& indexPath) const
{
    for (int number = 1; number <= maxKeptIndexes; ++number) {
        const QString name = number == 1 ? QStringLiteral("index.json.bad") : QStringLiteral("index.json.bad.%1").arg(number);
        if (moveWithoutReplacing(indexPath, m_folder + QLatin1Char('/') + name))
            return name;
        if (errno != EEXIST)
            return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return std::unexpected(QStringLiteral("index.json.bad.%1 and every name before it are taken").arg(maxKeptIndexes));
}

void ScreenshotLibrary::recoverHeldPictures(const std::unordered_set<QString>* listed)
{
    // A kill between setting the pictures aside and saving the index that drops them: the index
    // still listing one means the save never happened, so the shot is still kept.
    for (const QString& heldFile : QDir(m_folder).entryList({ heldPrefix() + QLatin1Char('*') }, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = heldFile.mid(heldPrefix().size());
        const QString to = picturePath(name);
        if (isPlainFileName(name) && (!listed || listed->contains(name)) && !exists(to)
            && ::rename(QFile::encodeName(picturePath(heldFile)).constData(), QFile::encodeName(to).constData()) == 0)
            continue;
        moveToTrash(m_folder, heldFile, m_folder);
    }
}

void ScreenshotLibrary::adoptUnlistedPictures()
{
    // Named as imports name them: the time of the import, and the start of the hash that the bytes
    // must still have.
    static const QRegularExpression pictureName(
        QStringLiteral("^(\\d{8}-\\d{6}-\\d{3})-([0-9a-f]{12})\\.[a-z0-9]{1,5}$"));
    std::unordered_set<QString> named;
    for (const ScreenshotItem& item : m_queueItems)
        named.insert(item.file);
    std::vector<ScreenshotItem> adopted;
    for (const QString& name : QDir(m_folder).entryList(QDir::Files, QDir::Name | QDir::Reversed)) {
        const QRegularExpressionMatch match = pictureName.match(name);
        if (!match.hasMatch() || named.contains(name) || !isRegularFile(picturePath(name)))
            continue;
        const std::optional<QByteArray> data = readRegularFile(picturePath(name));
        if (!data)
            continue;
        const QString sha256 = sha256Hex(*data);
        if (!sha256.startsWith(match.captured(2)) || m_hashes.contains(sha256))
            continue;
        const std::optional<QSize> size = PictureDecoder::probe(*data);
        QDateTime date = QLocale::c().toDateTime(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        if (!size || !date.isValid())
            continue;
        // The source is not in the name; these are the library's own copies either way.
        ScreenshotItem item { name, sha256, ScreenshotItem::Source::pixoranda, date.toUTC(), std::nullopt, size->width(),
            size->height(), std::int64_t(data->size()) };
        m_hashes[sha256] = item;
        adopted.push_back(std::move(item));
    }
    // Newest first, as the list is: each goes before the first entry imported before it.
    std::stable_sort(adopted.begin(), adopted.end(), [](const ScreenshotItem& a, const ScreenshotItem& b) { return a.date > b.date; });
    std::vector<ScreenshotItem> merged;
    merged.reserve(m_queueItems.size() + adopted.size());
    auto next = adopted.begin();
    for (ScreenshotItem& item : m_queueItems) {
        for (; next != adopted.end() && next->date > item.date; ++next)
            merged.push_back(std::move(*next));
        merged.push_back(std::move(item));
    }
    for (; next != adopted.end(); ++next)
        merged.push_back(std::move(*next));
    m_queueItems = std::move(merged);
}

}
