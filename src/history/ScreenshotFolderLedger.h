#pragma once
#include <QByteArray>
#include <QHash> // std::hash<QString>
#include <QString>
#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace pixoranda {

// What the screenshot monitor knows of the screenshot folder, kept across starts: every picture
// that was in it when the monitor last looked, by name, with its size then, less those it had not
// dealt with yet; and the moment up to which everything that came into the folder was dealt with.
// A start lists the folder and looks only at what is not here at its size and whose entry changed
// since that moment. A file that was there stays known whatever happens to its times, owner,
// permissions or attributes (a chmod or chown -R, a sync client's attributes, a move out and
// back): a shot deleted from the history stays deleted and nothing is decoded twice. What came
// while the app was away is new, whatever modification time it brought along: a copy or a move
// into the folder sets the change time.
//
// One folder at a time, with no bound: a start costs a listing of the folder and a lookup per
// file, whatever the folder holds. Stored as JSON with the names relative to the folder, replaced
// atomically; a damaged or unknown file reads as none. A file an older version wrote (its latest
// 2,000 decisions by path, and the moment) reads as what it says.
class ScreenshotFolderLedger final {
public:
    enum class Loaded { missing, damaged, read };

    explicit ScreenshotFolderLedger(QString path);

    // Replaces what is held with the file's contents; on `damaged` `problem` says why.
    Loaded load(QString& problem);
    // The file's contents: every entry except those of the paths in `leaveOut` (decisions whose
    // import has not been written yet). `write` puts them in place atomically; `save` does both.
    QByteArray contents(const std::unordered_set<QString>& leaveOut = {}) const;
    static std::expected<void, QString> write(const QString& path, const QByteArray& contents);
    std::expected<void, QString> save(const std::unordered_set<QString>& leaveOut = {}) const;
    const QString& path() const { return m_path; }

    // The folder whose pictures are listed; empty before any.
    const QString& folder() const { return m_folder; }
    // Lists this folder from now on: for another than the one listed, starts over with nothing
    // known and no mark.
    void useFolder(const QString& folder);

    bool holds(const QString& path, std::int64_t size) const;
    // Whether the entry changed. A file of another folder than the one listed is not kept.
    bool decide(const QString& path, std::int64_t size);
    bool forget(const QString& path); // whether there was an entry
    // The folder was listed whole and held these names: the entries of others go. Whether any did.
    bool listed(const std::unordered_set<QString>& names);
    size_t size() const { return m_sizes.size(); }

    // Nanoseconds since the epoch: every file of `folder` whose change time is earlier was dealt
    // with. None for another folder than the one listed.
    std::optional<std::int64_t> dealtWithUntil(const QString& folder) const;
    void setDealtWithUntil(const QString& folder, std::int64_t nanoseconds); // uses that folder

private:
    // The name of a file directly in the folder; none for anything else.
    std::optional<QString> nameInFolder(const QString& path) const;
    void clear();

    QString m_path;
    QString m_folder;
    std::unordered_map<QString, std::int64_t> m_sizes; // by name in the folder
    std::optional<std::int64_t> m_mark;
};

}
