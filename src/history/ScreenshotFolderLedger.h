#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

namespace pixoranda {

// What the screenshot monitor decided about the files of the screenshot folder, kept across starts:
// each file's size when it was decided (imported, found already held, ignored), and the moment up
// to which everything that came into the folder was dealt with. A start looks only at what changed
// in the folder since that moment, and not again at what was decided at its present size: a shot
// the user deleted from the history stays deleted while its file is unchanged, and nothing is read
// and decoded a second time.
//
// Bounded: past `maxEntries` the longest decided go first (they are also the least likely to come
// up again). Stored as JSON, replaced atomically; a damaged or unknown file reads as none.
class ScreenshotFolderLedger final {
public:
    static constexpr size_t maxEntries = 2000;

    enum class Loaded { missing, damaged, read };

    explicit ScreenshotFolderLedger(QString path);

    // Replaces what is held with the file's contents; on `damaged` `problem` says why.
    Loaded load(QString& problem);
    // The file's contents: every entry except those `leaveOut` names (decisions whose import has
    // not been written yet), and the folder's mark. `write` puts them in place atomically; `save`
    // does both.
    QByteArray contents(const std::function<bool(const QString&)>& leaveOut) const;
    static std::expected<void, QString> write(const QString& path, const QByteArray& contents);
    std::expected<void, QString> save(const std::function<bool(const QString&)>& leaveOut) const;
    const QString& path() const { return m_path; }

    bool holds(const QString& path, std::int64_t size) const;
    void decide(const QString& path, std::int64_t size);
    bool forget(const QString& path); // whether there was an entry
    // Drops the entries of files in `folder` that are no longer there.
    void forgetGoneFiles(const QString& folder);
    size_t size() const { return m_entries.size(); }

    // Nanoseconds since the epoch: every file of `folder` whose change time is earlier was dealt
    // with. None for another folder than the one marked.
    std::optional<std::int64_t> dealtWithUntil(const QString& folder) const;
    void setDealtWithUntil(const QString& folder, std::int64_t nanoseconds);

private:
    struct Entry {
        std::int64_t size = 0;
        std::uint64_t order = 0;
    };

    QString m_path;
    std::unordered_map<QString, Entry> m_entries;
    std::map<std::uint64_t, QString> m_byOrder; // oldest decision first
    std::uint64_t m_nextOrder = 0;
    QString m_markedFolder;
    std::int64_t m_mark = 0;
};

}
