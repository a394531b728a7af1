#include "history/ScreenshotFolderLedger.h"

#include "model/Json.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace pixoranda {

namespace {

// {"version": 2, "folder": "/home/u/Pictures/Screenshots", "dealtWithUntil": 1766642400123456789,
//  "files": {"Screenshot from 2025-03-14 09-26-53.png": 123456, …}}
// An older version wrote the same without a version, with "files": [{"path": "…/Screenshot
// from ….png", "size": 123456}, …].
constexpr int currentVersion = 2;
constexpr int maxDepth = 4;

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'));
}

}

ScreenshotFolderLedger::ScreenshotFolderLedger(QString path)
    : m_path(std::move(path))
{
}

void ScreenshotFolderLedger::clear()
{
    m_folder.clear();
    m_sizes.clear();
    m_mark.reset();
}

ScreenshotFolderLedger::Loaded ScreenshotFolderLedger::load(QString& problem)
{
    clear();
    QFile file(m_path);
    if (!file.exists())
        return Loaded::missing;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
        return Loaded::damaged;
    }
    const QByteArray text = file.readAll();
    try {
        const Json stored = Json::parse(text.constBegin(), text.constEnd(), [](int depth, Json::parse_event_t, Json&) {
            if (depth > maxDepth)
                throw JsonError("nested too deeply");
            return true;
        });
        m_folder = requiredField<QString>(stored, "folder");
        const std::int64_t mark = requiredField<std::int64_t>(stored, "dealtWithUntil");
        const auto files = stored.find("files");
        const bool olderVersion = !stored.contains("version");
        if (!olderVersion && requiredField<int>(stored, "version") != currentVersion)
            throw JsonError("key 'version': not one this version reads");
        if (files == stored.end() || (olderVersion ? !files->is_array() : !files->is_object()))
            throw JsonError(olderVersion ? "key 'files': not an array" : "key 'files': not an object");
        if (olderVersion) {
            for (const Json& entry : *files) {
                const QString path = requiredField<QString>(entry, "path");
                const std::int64_t size = requiredField<std::int64_t>(entry, "size");
                // It also decided about files of other folders: only the one marked is listed now.
                if (const std::optional<QString> name = nameInFolder(path))
                    m_sizes[*name] = size;
            }
        } else {
            m_sizes.reserve(files->size());
            for (const auto& [name, size] : files->items()) {
                QString fileName = QString::fromStdString(name);
                if (!isPlainName(fileName))
                    throw JsonError("key 'files': \"" + name + "\" is no file name");
                m_sizes.emplace(std::move(fileName), decodeAs<std::int64_t>(size, name));
            }
        }
        m_mark = mark;
        return Loaded::read;
    } catch (const std::exception& e) {
        clear();
        problem = QString::fromUtf8(e.what());
        return Loaded::damaged;
    }
}

QByteArray ScreenshotFolderLedger::contents(const std::unordered_set<QString>& leaveOut) const
{
    std::unordered_set<QString> leftOut;
    for (const QString& path : leaveOut)
        if (const std::optional<QString> name = nameInFolder(path))
            leftOut.insert(*name);
    Json files = Json::object();
    for (const auto& [name, size] : m_sizes)
        if (!leftOut.contains(name))
            files[name.toStdString()] = size;
    const Json stored { { "version", currentVersion }, { "folder", jsonFromQString(m_folder) },
        { "dealtWithUntil", m_mark.value_or(0) }, { "files", std::move(files) } };
    const std::string text = stored.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::expected<void, QString> ScreenshotFolderLedger::write(const QString& path, const QByteArray& contents)
{
    Paths::ensureFolder(QFileInfo(path).absolutePath());
    return AtomicFile::write(path, contents, 0600);
}

std::expected<void, QString> ScreenshotFolderLedger::save(const std::unordered_set<QString>& leaveOut) const
{
    return write(m_path, contents(leaveOut));
}

std::optional<QString> ScreenshotFolderLedger::nameInFolder(const QString& path) const
{
    if (m_folder.isEmpty())
        return std::nullopt;
    const qsizetype start = m_folder.endsWith(QLatin1Char('/')) ? m_folder.size() : m_folder.size() + 1;
    if (path.size() <= start || !path.startsWith(m_folder) || path[start - 1] != QLatin1Char('/'))
        return std::nullopt;
    QString name = path.mid(start);
    return isPlainName(name) ? std::optional(std::move(name)) : std::nullopt;
}

bool ScreenshotFolderLedger::holds(const QString& path, std::int64_t size) const
{
    const std::optional<QString> name = nameInFolder(path);
    if (!name)
        return false;
    const auto found = m_sizes.find(*name);
    return found != m_sizes.end() && found->second == size;
}

bool ScreenshotFolderLedger::decide(const QString& path, std::int64_t size)
{
    std::optional<QString> name = nameInFolder(path);
    if (!name)
        return false;
    const auto [entry, added] = m_sizes.try_emplace(std::move(*name), size);
    if (!added && entry->second == size)
        return false;
    entry->second = size;
    return true;
}

bool ScreenshotFolderLedger::forget(const QString& path)
{
    const std::optional<QString> name = nameInFolder(path);
    return name && m_sizes.erase(*name) > 0;
}

bool ScreenshotFolderLedger::listed(const std::unordered_set<QString>& names)
{
    return std::erase_if(m_sizes, [&](const auto& entry) { return !names.contains(entry.first); }) > 0;
}

std::optional<std::int64_t> ScreenshotFolderLedger::dealtWithUntil(const QString& folder) const
{
    if (m_folder.isEmpty() || m_folder != folder)
        return std::nullopt;
    return m_mark;
}

void ScreenshotFolderLedger::useFolder(const QString& folder)
{
    if (folder == m_folder)
        return;
    clear();
    m_folder = folder;
}

void ScreenshotFolderLedger::setDealtWithUntil(const QString& folder, std::int64_t nanoseconds)
{
    useFolder(folder);
    m_mark = nanoseconds;
}

}
