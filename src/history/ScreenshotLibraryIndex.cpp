#include "history/ScreenshotLibrary.h"

#include "history/JsonArrayElements.h"
#include "history/ScreenshotHistoryLog.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace pixoranda {

namespace {

using Kind = ScreenshotHistoryLog::Kind;

// The index is an array of flat objects; anything nested deeper is not ours, and refusing it while
// parsing keeps a hostile file from exhausting the stack later.
constexpr int maxIndexDepth = 8;

enum class IndexRead { missing, unreadable, read };

IndexRead readIndexFile(const QString& path, QByteArray& contents, QString& reason)
{
    QFile file(path);
    if (!file.exists())
        return IndexRead::missing;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return IndexRead::unreadable;
    }
    contents = file.readAll();
    return IndexRead::read;
}

std::optional<Json> parseArray(const QByteArray& contents, QString& reason)
{
    try {
        Json parsed = Json::parse(contents.constBegin(), contents.constEnd(),
            [](int depth, Json::parse_event_t, Json&) {
                if (depth > maxIndexDepth)
                    throw JsonError("nested too deeply");
                return true;
            });
        if (!parsed.is_array()) {
            reason = QStringLiteral("not a JSON array");
            return std::nullopt;
        }
        return parsed;
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

}

void ScreenshotLibrary::load()
{
    requireQueue("load");
    const QString indexPath = m_folder + QStringLiteral("/index.json");
    QByteArray contents;
    QString reason;
    const IndexRead read = readIndexFile(indexPath, contents, reason);
    std::optional<Json> array;
    if (read == IndexRead::read)
        array = parseArray(contents, reason);
    const bool damaged = read != IndexRead::missing && !array;
    if (damaged) {
        // Whatever it holds may be the only record of the pictures: keep it for the user, and take
        // back what of it is whole.
        const std::expected<QString, QString> kept = keepDamagedIndex(indexPath);
        m_indexLeftInPlace = !kept;
        ScreenshotHistoryLog::post(Kind::warning,
            QStringLiteral("Couldn't read the history index (") + logSafe(reason)
                + (kept ? QStringLiteral("); kept it as ") + logSafe(*kept)
                        : QStringLiteral("); couldn't keep it aside (") + logSafe(kept.error())
                            + QStringLiteral("), so it stays as it is and the history is not saved until the next start")));
        array = Json(wholeArrayElements(contents, maxIndexDepth));
    }

    std::unordered_set<QString> listed;
    if (array)
        for (const Json& element : *array)
            if (const auto file = element.is_object() ? element.find("file") : element.end(); file != element.end() && file->is_string())
                listed.insert(QString::fromStdString(file->get<std::string>()));
    // Without an index that was read whole, every held picture goes back: none is dropped on a guess.
    recoverHeldPictures(read == IndexRead::read && !damaged ? &listed : nullptr);

    int skipped = 0;
    if (array) {
        for (const Json& element : *array) {
            ScreenshotItem item;
            try {
                item = element.get<ScreenshotItem>();
            } catch (const std::exception&) {
                ++skipped;
                continue;
            }
            if (m_hashes.contains(item.sha256)) {
                ++skipped;
                continue;
            }
            const QString path = picturePath(item.file);
            struct stat info {};
            if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
                continue; // its picture is gone: the entry goes quietly
            if (!S_ISREG(info.st_mode)) {
                ++skipped;
                continue;
            }
            m_hashes[item.sha256] = item;
            m_queueItems.push_back(std::move(item));
        }
    }
    if (skipped > 0 && !damaged)
        ScreenshotHistoryLog::post(Kind::warning,
            QStringLiteral("Skipped %1 unreadable history index %2")
                .arg(QString::number(skipped), skipped == 1 ? QStringLiteral("entry") : QStringLiteral("entries")));
    if (damaged) {
        const size_t fromEntries = m_queueItems.size();
        adoptUnlistedPictures();
        if (!m_queueItems.empty())
            ScreenshotHistoryLog::post(Kind::info,
                QStringLiteral("Took back %1 shot(s) of the damaged history index: %2 from its whole entries, %3 from pictures it no longer named")
                    .arg(QString::number(m_queueItems.size()), QString::number(fromEntries),
                        QString::number(m_queueItems.size() - fromEntries)));
    }

    // A kill between writing a file aside and renaming it can leave the temporary file behind.
    AtomicFile::removeStaleTemporaries(m_folder);
}

void ScreenshotLibrary::loadAndClean()
{
    load();
    cleanup(QStringLiteral("launch"), false);
    saveOrWarn();
    removeThumbnailLeftovers();
}

void ScreenshotLibrary::removeThumbnailLeftovers() const
{
    // The cache is ours alone: what a kill left while writing, and the thumbnails of shots no longer
    // held (an entry dropped at load, a deletion the kill cut short), go. Other names are left alone.
    AtomicFile::removeStaleTemporaries(m_thumbnailFolder);
    for (const QString& name : QDir(m_thumbnailFolder).entryList(QDir::Files)) {
        const QString path = m_thumbnailFolder + QLatin1Char('/') + name;
        const QString sha256 = name.left(64);
        const std::vector<QString> forms = thumbnailPaths(sha256);
        if (std::ranges::find(forms, path) != forms.end() && !m_hashes.contains(sha256) && isRegularFile(path))
            ::unlink(QFile::encodeName(path).constData());
    }
}

std::expected<void, QString> ScreenshotLibrary::save()
{
    requireQueue("save");
    // Without the folder there is no index to keep in step (nothing was ever imported, or the user
    // removed it); the next import creates both. A damaged index left in place is not saved over.
    if (!QFileInfo(m_folder).isDir() || m_indexLeftInPlace)
        return {};
    Json array = Json::array();
    for (const ScreenshotItem& item : m_queueItems)
        array.push_back(item);
    const std::string text = array.dump(2);
    auto index = AtomicFile::prepare(m_folder + QStringLiteral("/index.json"), QByteArray(text.data(), qsizetype(text.size())));
    if (!index)
        return std::unexpected(index.error());
    reachStep(ImportStep::indexStaged);
    return index->commit();
}

void ScreenshotLibrary::saveOrWarn()
{
    if (const auto saved = save(); !saved)
        ScreenshotHistoryLog::post(Kind::warning, QStringLiteral("Couldn't save the history index: ") + logSafe(saved.error()));
}

}
