/*
 * Turns a small JSON file into an in-memory table of file names for one folder, answers questions
 * about files from it and writes it back. Lookups and changes by path first go through
 * `nameInFolder`, so until `load` or `useFolder` has set a folder they find and keep nothing.
 * Changes stay in memory until `save`, or `contents` followed by `write`, puts them on disk; the
 * bool results tell a caller whether anything changed. The folder, its identity, the entries and
 * the mark belong together, which is why `clear` drops all four when another folder is taken or a
 * load fails.
 */
#include "history/ScreenshotFolderLedger.h"

#include "history/Sha256.h"
#include "model/Json.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace pixoranda {

namespace {

// {"version": 3, "folder": "/home/u/Pictures/Screenshots", "folderDevice": 2049, "folderInode": 1234,
//  "dealtWithUntil": 1766642400123456789, "files": {"Screenshot from 2025-03-14 09-26-53.png":
//  [123456, 1741944413123456789, "9f86d081884c7d65"], "Screenshot from ….png": [2345, 1741944…], …}}
// with the fingerprint left out where there is none, an entry kept from version 2 that was not
// seen since as its size alone, and the folder's device and inode left out until it was listed. Version 2 wrote "files": {"name": size, …} and no folder identity;
// a version before it wrote no version, with "files": [{"path": "…/Screenshot from ….png",
// "size": 123456}, …].
constexpr int currentVersion = 3;
constexpr int sizesOnlyVersion = 2;
constexpr int maxDepth = 4;
constexpr qsizetype fingerprintDigits = 16;
constexpr std::int64_t second = 1'000'000'000;

// Keys of the table must name something directly in the folder, so a separator or a dot entry is
// refused both in stored names and in names cut from paths.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'));
}

// Lower-case hex only: fingerprints are compared as text, so the same digits in upper case would
// never match.
bool isFingerprint(const QString& text)
{
    return text.size() == fingerprintDigits && std::ranges::all_of(text, [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

// Exactly: nanoseconds since the epoch need more digits than a double holds.
template <typename T>
T exactInteger(const Json& value, std::string_view key)
{
    // A number written with a fraction or an exponent is parsed as a double and refused here, even
    // when its value is whole.
    if (!value.is_number_integer())
        throw JsonError("key '" + std::string(key) + "': expected an integer");
    // The parser keeps a non-negative literal as unsigned and a negative one as signed. For a
    // signed `T` only the unsigned kind can be too large, so 9223372036854775808 is refused for
    // `int64_t` instead of wrapping to a negative value.
    if constexpr (std::is_signed_v<T>) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<T>::max()))
            throw JsonError("key '" + std::string(key) + "': integer out of range");
    } else if (!value.is_number_unsigned()) {
        // For an unsigned `T` a number of the signed kind is a negative one in parsed text.
        throw JsonError("key '" + std::string(key) + "': integer out of range");
    }
    return value.get<T>();
}

template <typename T>
T exactField(const Json& object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw JsonError("key '" + std::string(key) + "': missing");
    return exactInteger<T>(*it, key);
}

// Accepts the three shapes an entry can have: a bare size, [size, time], or [size, time,
// fingerprint]. Anything else throws, which makes `load` give up the whole file.
ScreenshotFolderLedger::Entry entryFrom(const Json& stored, const std::string& name)
{
    if (stored.is_number())
        return { decodeAs<std::int64_t>(stored, name), std::nullopt, std::nullopt };
    if (!stored.is_array() || stored.size() < 2 || stored.size() > 3)
        throw JsonError("key '" + name + "': not a size, a time and a fingerprint");
    ScreenshotFolderLedger::Entry entry { exactInteger<std::int64_t>(stored[0], name), exactInteger<std::int64_t>(stored[1], name), std::nullopt };
    if (stored.size() == 3) {
        QString fingerprint = decodeAs<QString>(stored[2], name);
        if (!isFingerprint(fingerprint))
            throw JsonError("key '" + name + "': no fingerprint");
        entry.fingerprint = std::move(fingerprint);
    }
    return entry;
}

// The inverse of `entryFrom`. An entry without a time goes out as its size alone, so it still
// counts as known by size after the next load.
Json storedEntry(const ScreenshotFolderLedger::Entry& entry)
{
    if (!entry.modified)
        return entry.size;
    Json stored = Json::array({ entry.size, *entry.modified });
    if (entry.fingerprint)
        stored.push_back(entry.fingerprint->toStdString());
    return stored;
}

// A copy that kept only whole seconds of the time (an archive, an older copying tool) is the file
// it was copied from.
bool sameModificationTime(std::int64_t recorded, std::int64_t now)
{
    // With 1741944413123456789 recorded, a file now at 1741944413000000000 matches: it has no
    // fraction, and taking 123456789 off the record gives the same second. It works one way only:
    // a record in whole seconds does not match a file that now has a fraction.
    return recorded == now || (now % second == 0 && recorded - recorded % second == now);
}

}

ScreenshotFolderLedger::ScreenshotFolderLedger(QString path)
    : m_path(std::move(path))
{
}

QString ScreenshotFolderLedger::fingerprintOf(const QString& sha256Hex) { return sha256Hex.left(fingerprintDigits); }

QString ScreenshotFolderLedger::fingerprintOfBytes(QByteArrayView bytes) { return fingerprintOf(sha256Hex(bytes)); }

void ScreenshotFolderLedger::clear()
{
    m_folder.clear();
    m_identity.reset();
    m_entries.clear();
    m_mark.reset();
}

ScreenshotFolderLedger::Loaded ScreenshotFolderLedger::load(QString& problem)
{
    // Emptied first, so a missing or unreadable file leaves nothing of the earlier contents
    // behind.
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
        // Throwing from the callback stops the parse at once, before deeper levels are built. The
        // root object is depth 0, `files` 1, an entry 2 and its values 3.
        const Json stored = Json::parse(text.constBegin(), text.constEnd(), [](int depth, Json::parse_event_t, Json&) {
            if (depth > maxDepth)
                throw JsonError("nested too deeply");
            return true;
        });
        // Set before the entries are read, because `nameInFolder` below measures old paths against
        // it.
        m_folder = requiredField<QString>(stored, "folder");
        const std::int64_t mark = requiredField<std::int64_t>(stored, "dealtWithUntil");
        const auto files = stored.find("files");
        const bool olderVersion = !stored.contains("version");
        // 0 stands for a file without a version key.
        const int version = olderVersion ? 0 : requiredField<int>(stored, "version");
        if (!olderVersion && version != currentVersion && version != sizesOnlyVersion)
            throw JsonError("key 'version': not one this version reads");
        if (files == stored.end() || (olderVersion ? !files->is_array() : !files->is_object()))
            throw JsonError(olderVersion ? "key 'files': not an array" : "key 'files': not an object");
        // One of the two keys without the other throws, as half an identity could not be compared.
        if (version == currentVersion && (stored.contains("folderDevice") || stored.contains("folderInode")))
            m_identity = FolderIdentity { exactField<std::uint64_t>(stored, "folderDevice"), exactField<std::uint64_t>(stored, "folderInode") };
        if (olderVersion) {
            for (const Json& entry : *files) {
                const QString path = requiredField<QString>(entry, "path");
                const std::int64_t size = requiredField<std::int64_t>(entry, "size");
                // It also decided about files of other folders: only the one marked is listed now.
                if (const std::optional<QString> name = nameInFolder(path))
                    m_entries[*name] = { size, std::nullopt, std::nullopt };
            }
        } else {
            m_entries.reserve(files->size());
            for (const auto& [name, entry] : files->items()) {
                QString fileName = QString::fromStdString(name);
                // One bad name rejects the whole file, whereas a path that does not fit in the
                // oldest format is merely skipped.
                if (!isPlainName(fileName))
                    throw JsonError("key 'files': \"" + name + "\" is no file name");
                if (version == sizesOnlyVersion && !entry.is_number())
                    throw JsonError("key '" + name + "': expected a size");
                m_entries.emplace(std::move(fileName), entryFrom(entry, name));
            }
        }
        m_mark = mark;
        return Loaded::read;
    } catch (const std::exception& e) {
        // The exception may come after some entries were filled in; a partial table would make the
        // rest look like new files.
        clear();
        problem = QString::fromUtf8(e.what());
        return Loaded::damaged;
    }
}

QByteArray ScreenshotFolderLedger::contents(const std::unordered_set<QString>& leaveOut) const
{
    // Paths are reduced to names once, to match the table's keys; those outside the folder match
    // no entry and are dropped.
    std::unordered_set<QString> leftOut;
    for (const QString& path : leaveOut)
        if (const std::optional<QString> name = nameInFolder(path))
            leftOut.insert(*name);
    Json files = Json::object();
    for (const auto& [name, entry] : m_entries)
        if (!leftOut.contains(name))
            files[name.toStdString()] = storedEntry(entry);
    // The mark's key is written even when there is none, as 0, because `load` requires it.
    Json stored { { "version", currentVersion }, { "folder", jsonFromQString(m_folder) }, { "dealtWithUntil", m_mark.value_or(0) } };
    // None before the folder was first listed under this version.
    if (m_identity) {
        stored["folderDevice"] = m_identity->device;
        stored["folderInode"] = m_identity->inode;
    }
    stored["files"] = std::move(files);
    const std::string text = stored.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}
std::expected<void, QString> ScreenshotFolderLedger::write(const QString& path, const QByteArray& contents)
{
    // The atomic write needs its folder in place; mode 0600 keeps the list of names readable by
    // the owner only.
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
    // The index just past the separator. For the folder "/a/b" it is 5: "/a/b/c.png" gives
    // "c.png", while "/a/bc/x.png" has 'c' instead of a slash at index 4 and is refused. A folder
    // ending in a slash, such as "/", already includes the separator.
    const qsizetype start = m_folder.endsWith(QLatin1Char('/')) ? m_folder.size() : m_folder.size() + 1;
    if (path.size() <= start || !path.startsWith(m_folder) || path[start - 1] != QLatin1Char('/'))
        return std::nullopt;
    QString name = path.mid(start);
    // What remains may still hold a slash, as "c/d.png" would for a file in a subfolder; that is
    // no direct child.
    return isPlainName(name) ? std::optional(std::move(name)) : std::nullopt;
}

ScreenshotFolderLedger::Knows ScreenshotFolderLedger::knows(const QString& path, const FileStamp& stamp) const
{
    // Size is compared first, so a file of another size counts as new even when its time is
    // unchanged. An entry without a time matches on size alone.
    const Entry* known = entry(path);
    if (!known || known->size != stamp.size)
        return Knows::nothing;
    if (!known->modified || sameModificationTime(*known->modified, stamp.modified))
        return Knows::file;
    return Knows::earlierTime;
}

bool ScreenshotFolderLedger::hasEntry(const QString& path) const { return entry(path) != nullptr; }

// The pointer refers into the table: it lasts until that entry is erased or the table cleared, and
// a later `decide` for the same file changes what it shows.
const ScreenshotFolderLedger::Entry* ScreenshotFolderLedger::entry(const QString& path) const
{
    const std::optional<QString> name = nameInFolder(path);
    if (!name)
        return nullptr;
    const auto found = m_entries.find(*name);
    return found == m_entries.end() ? nullptr : &found->second;
}

bool ScreenshotFolderLedger::decide(const QString& path, const FileStamp& stamp, std::optional<QString> fingerprint)
{
    std::optional<QString> name = nameInFolder(path);
    if (!name)
        return false;
    Entry decided { stamp.size, stamp.modified, std::move(fingerprint) };
    // `decided` is copied in here, not moved, since it is still needed to compare with, and then
    // replace, an existing entry.
    const auto [entry, added] = m_entries.try_emplace(std::move(*name), decided);
    if (!added && entry->second == decided)
        return false;
    entry->second = std::move(decided);
    return true;
}

bool ScreenshotFolderLedger::setFingerprint(const QString& path, const FileStamp& decidedAt, const QString& fingerprint)
{
    const std::optional<QString> name = nameInFolder(path);
    if (!name)
        return false;
    const auto found = m_entries.find(*name);
    // The time must match exactly, without the whole-second allowance of `knows`. If the file was
    // decided again meanwhile, the fingerprint belongs to earlier bytes and is discarded.
    if (found == m_entries.end() || found->second.size != decidedAt.size || found->second.modified != decidedAt.modified
        || found->second.fingerprint == fingerprint)
        return false;
    found->second.fingerprint = fingerprint;
    return true;
}

bool ScreenshotFolderLedger::forget(const QString& path)
{
    const std::optional<QString> name = nameInFolder(path);
    return name && m_entries.erase(*name) > 0;
}

bool ScreenshotFolderLedger::listed(const std::unordered_set<QString>& names)
{
    // Only removes: a listed name without an entry is not added. Names are expected without their
    // folder, and an empty set empties the table.
    return std::erase_if(m_entries, [&](const auto& entry) { return !names.contains(entry.first); }) > 0;
}

std::optional<std::int64_t> ScreenshotFolderLedger::dealtWithUntil(const QString& folder) const
{
    // Folders are compared as text, so the same folder spelled with a trailing slash counts as
    // another.
    if (m_folder.isEmpty() || m_folder != folder)
        return std::nullopt;
    return m_mark;
}

void ScreenshotFolderLedger::useFolder(const QString& folder)
{
    // Naming the current folder again must keep its entries, identity and mark.
    if (folder == m_folder)
        return;
    clear();
    m_folder = folder;
}

void ScreenshotFolderLedger::setDealtWithUntil(const QString& folder, std::int64_t nanoseconds)
{
    // Has to come before the mark is set, since a change of folder clears it.
    useFolder(folder);
    m_mark = nanoseconds;
}

}
