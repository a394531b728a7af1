#pragma once
#include "history/FileStamp.h"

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
// that was in it when the monitor last looked, by name, with its size and modification time then
// (and, for those it imported, a fingerprint of their bytes), less those it had not dealt with
// yet; which folder that was (its device and inode); and the moment up to which everything that
// came into the folder was dealt with. A start lists the folder and looks only at what is not here
// as it is now and whose entry changed since that moment. A file that was there stays known
// whatever happens to its owner, permissions or attributes, or to its place (a chmod or chown -R,
// a sync client's attributes, a move out and back): a shot deleted from the history stays deleted
// and nothing is decoded twice. Another picture put in its place under the same name, even at the
// same size, has another modification time: it is an arrival, unless its bytes are the ones
// imported (a touch). What came while the app was away is new, whatever modification time it
// brought along: a copy or a move into the folder sets the change time.
//
// One folder at a time, with no bound: a start costs a listing of the folder and a lookup per
// file, whatever the folder holds. Stored as JSON with the names relative to the folder, replaced
// atomically; a damaged or unknown file reads as none. Files older versions wrote read as what
// they say: the latest 2,000 decisions by path, or every name with its size alone (such an entry
// is known at its size until the file's time is seen).
class ScreenshotFolderLedger final {
public:
    enum class Loaded { missing, damaged, read };
    // What the ledger says of a file as it is now.
    enum class Knows {
        nothing,    // no entry, or one at another size: a new file
        file,       // the file as it was decided
        earlierTime, // an entry at this size with another modification time
    };
    struct Entry {
        std::int64_t size = 0;
        std::optional<std::int64_t> modified; // nanoseconds; none in what an older version kept
        std::optional<QString> fingerprint;   // of the bytes imported, see `fingerprintOf`
        bool operator==(const Entry&) const = default;
    };

    explicit ScreenshotFolderLedger(QString path);

    // The fingerprint kept of a picture's bytes: the start of the SHA-256 the library gives it.
    static QString fingerprintOf(const QString& sha256Hex);
    static QString fingerprintOfBytes(QByteArrayView bytes);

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
    // Which folder stood at that path when it was last listed; none before (or from an older version).
    const std::optional<FolderIdentity>& folderIdentity() const { return m_identity; }
    void setFolderIdentity(const FolderIdentity& identity) { m_identity = identity; }

    Knows knows(const QString& path, const FileStamp& stamp) const;
    bool holds(const QString& path, const FileStamp& stamp) const { return knows(path, stamp) == Knows::file; }
    bool hasEntry(const QString& path) const;
    const Entry* entry(const QString& path) const;
    // Whether the entry changed. A file of another folder than the one listed is not kept. The
    // fingerprint of an earlier decision goes unless it is given again.
    bool decide(const QString& path, const FileStamp& stamp, std::optional<QString> fingerprint = std::nullopt);
    // Notes the fingerprint of what was imported for the file at that stamp; whether the entry,
    // still at that stamp, changed.
    bool setFingerprint(const QString& path, const FileStamp& decidedAt, const QString& fingerprint);
    bool forget(const QString& path); // whether there was an entry
    // The folder was listed whole and held these names: the entries of others go. Whether any did.
    bool listed(const std::unordered_set<QString>& names);
    size_t size() const { return m_entries.size(); }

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
    std::optional<FolderIdentity> m_identity;
    std::unordered_map<QString, Entry> m_entries; // by name in the folder
    std::optional<std::int64_t> m_mark;
};

}
