#include "history/ScreenshotFolderLedger.h"

#include "history/FileStamp.h"
#include "model/Json.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

namespace pixoranda {

namespace {

// {"folder": "/home/u/Pictures/Screenshots", "dealtWithUntil": 1766642400123456789,
//  "files": [{"path": "…/Screenshot from ….png", "size": 123456}, …]} with the files oldest first.
constexpr int maxDepth = 4;

}

ScreenshotFolderLedger::ScreenshotFolderLedger(QString path)
    : m_path(std::move(path))
{
}

ScreenshotFolderLedger::Loaded ScreenshotFolderLedger::load(QString& problem)
{
    m_entries.clear();
    m_byOrder.clear();
    m_markedFolder.clear();
    m_mark = 0;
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
        const QString folder = requiredField<QString>(stored, "folder");
        const std::int64_t mark = requiredField<std::int64_t>(stored, "dealtWithUntil");
        const auto files = stored.find("files");
        if (files == stored.end() || !files->is_array())
            throw JsonError("key 'files': not an array");
        std::vector<std::pair<QString, std::int64_t>> read;
        for (const Json& entry : *files)
            read.emplace_back(requiredField<QString>(entry, "path"), requiredField<std::int64_t>(entry, "size"));
        for (const auto& [path, size] : read)
            decide(path, size);
        m_markedFolder = folder;
        m_mark = mark;
        return Loaded::read;
    } catch (const std::exception& e) {
        m_entries.clear();
        m_byOrder.clear();
        problem = QString::fromUtf8(e.what());
        return Loaded::damaged;
    }
}

QByteArray ScreenshotFolderLedger::contents(const std::function<bool(const QString&)>& leaveOut) const
{
    Json files = Json::array();
    for (const auto& [order, path] : m_byOrder)
        if (!leaveOut || !leaveOut(path))
            files.push_back({ { "path", jsonFromQString(path) }, { "size", m_entries.at(path).size } });
    const Json stored { { "folder", jsonFromQString(m_markedFolder) }, { "dealtWithUntil", m_mark }, { "files", std::move(files) } };
    const std::string text = stored.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::expected<void, QString> ScreenshotFolderLedger::write(const QString& path, const QByteArray& contents)
{
    Paths::ensureFolder(QFileInfo(path).absolutePath());
    return AtomicFile::write(path, contents, 0600);
}

std::expected<void, QString> ScreenshotFolderLedger::save(const std::function<bool(const QString&)>& leaveOut) const
{
    return write(m_path, contents(leaveOut));
}

bool ScreenshotFolderLedger::holds(const QString& path, std::int64_t size) const
{
    const auto found = m_entries.find(path);
    return found != m_entries.end() && found->second.size == size;
}

void ScreenshotFolderLedger::decide(const QString& path, std::int64_t size)
{
    forget(path);
    const std::uint64_t order = ++m_nextOrder;
    m_entries[path] = { size, order };
    m_byOrder.emplace(order, path);
    while (m_entries.size() > maxEntries) {
        m_entries.erase(m_byOrder.begin()->second);
        m_byOrder.erase(m_byOrder.begin());
    }
}

bool ScreenshotFolderLedger::forget(const QString& path)
{
    const auto found = m_entries.find(path);
    if (found == m_entries.end())
        return false;
    m_byOrder.erase(found->second.order);
    m_entries.erase(found);
    return true;
}

void ScreenshotFolderLedger::forgetGoneFiles(const QString& folder)
{
    std::vector<QString> gone;
    for (const auto& [path, entry] : m_entries)
        if (QFileInfo(path).absolutePath() == folder && !fileStamp(path))
            gone.push_back(path);
    for (const QString& path : gone)
        forget(path);
}

std::optional<std::int64_t> ScreenshotFolderLedger::dealtWithUntil(const QString& folder) const
{
    if (m_markedFolder.isEmpty() || m_markedFolder != folder)
        return std::nullopt;
    return m_mark;
}

void ScreenshotFolderLedger::setDealtWithUntil(const QString& folder, std::int64_t nanoseconds)
{
    m_markedFolder = folder;
    m_mark = nanoseconds;
}

}
