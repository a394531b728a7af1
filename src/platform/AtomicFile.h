#pragma once
#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>
#include <sys/types.h>

namespace pixoranda {

// Replaces a file's contents all at once: the bytes go to a file in the same folder that has no
// name yet (O_TMPFILE), are flushed to disk, then the file is linked into place. A failure at any
// step (a full disk, a folder that cannot be written, a kill midway) leaves the old file exactly as
// it was. A link cannot replace, so over an old file the new one passes through a short name of
// its own (".pxr" and six letters, so that any name that fits the folder can be written) and is
// renamed over it; where the file system has no unnamed files (NFS, CIFS, FUSE) the bytes are
// written under such a name. That name is taken in the app's staging folder (setStagingFolder)
// whenever the file can be renamed from there, so that a kill leaves nothing in a user's folder:
// the owner of the staging folder removes those at start (removeStaleTemporaries). Where it cannot
// (another file system), the name is taken beside the file, and a later write there that needs
// such a name first removes those of ours that a kill left (old enough to be no live write's).
namespace AtomicFile {

// What putting a file in place does when its name is taken already.
enum class Existing {
    replace, // the old file goes, at once
    keep,    // the old entry (a file, a folder, a link) stays and the write fails with EEXIST
};

// Why a write failed: a readable sentence that names the path, and the errno behind it.
struct Failure {
    QString message;
    int code = 0;
};

// A file's new bytes, written aside and flushed, waiting to be put in place. Stores that must
// record a file elsewhere before it appears (a picture and the index that lists it) prepare the
// file, write the record, then commit. Dropping it uncommitted removes the bytes.
class Prepared final {
public:
    Prepared(Prepared&& other) noexcept;
    Prepared& operator=(Prepared&& other) noexcept;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared();

    // Puts the file at its path, over what is there. Only the first call (of these two) does anything.
    std::expected<void, QString> commit();
    std::expected<void, Failure> place(Existing existing);
    // Drops the bytes now.
    void discard();
    const QString& path() const { return m_path; }

private:
    friend std::expected<Prepared, Failure> prepareIn(int, const QByteArray&, const QString&, const QByteArray&,
        std::optional<mode_t>);
    Prepared(QString path, int folder, QByteArray fileName);

    QString m_path;        // for messages
    int m_folder = -1;     // the folder, open; -1 once committed or discarded
    QByteArray m_fileName; // the name inside it
    int m_unnamed = -1;    // the unnamed file, open until it is linked
    QByteArray m_temporaryName; // the passing name, while the file has it
    int m_temporaryFolder = -1; // the staging folder, open, when the passing name is there

    int temporaryFolder() const { return m_temporaryFolder >= 0 ? m_temporaryFolder : m_folder; }
    // Links the unnamed file under a passing name in temporaryFolder() and renames it over the
    // target; 0, else -1 with the cause in `error` and no name left.
    int linkAsideAndRename(const char* target, int& error);
};

// The error is a readable sentence that names the path. Without a mode the file keeps the old
// file's permissions (a new one gets 0666 less the umask); with one it gets exactly that mode,
// from the moment the temporary file exists, so private data is never readable by others.
std::expected<void, QString> write(const QString& path, const QByteArray& data, std::optional<mode_t> mode = std::nullopt,
    Existing existing = Existing::replace);
std::expected<Prepared, QString> prepare(const QString& path, const QByteArray& data, std::optional<mode_t> mode = std::nullopt);

// The file a write over `path` should replace when the user chose to replace what is there: the
// file a symbolic link at `path` names (followed link by link, and made when the last one
// dangles), else `path` itself. Writing there keeps the user's link, as editors do; a write to
// `path` replaces the link. The error is a readable sentence (a loop of links, say).
std::expected<QString, QString> linkedFile(const QString& path);

// The same inside a folder the caller holds open (a descriptor it keeps), for callers that walked
// down to it without following links: `fileName` is a plain name in it, `path` names it in errors.
std::expected<Prepared, Failure> prepareIn(int folder, const QByteArray& fileName, const QString& path,
    const QByteArray& data, std::optional<mode_t> mode = std::nullopt);
std::expected<void, Failure> writeIn(int folder, const QByteArray& fileName, const QString& path, const QByteArray& data,
    Existing existing, std::optional<mode_t> mode = std::nullopt);

// Flushes a folder's entries, so that renames into it survive a power loss.
std::expected<void, QString> syncFolder(const QString& folder);

// Whether a file name has the form of the named temporary files above (".pxr" and six letters or
// digits), or of those older versions wrote (".<name>.XXXXXX"): what a kill between prepare and
// commit can leave behind, for the owner of the folder to remove.
bool isTemporaryName(const QString& fileName);

// Removes every regular file of a temporary form from a folder this app owns (its data and cache
// folders), as it starts and before it writes there; returns how many went. Not for the user's own
// folders, where the older form could be another program's.
int removeStaleTemporaries(const QString& folder);

// Where new files take their passing name from now on: a folder of the app's own, which it sweeps
// at start; an empty path sets none. Any thread, best once at start.
void setStagingFolder(const QString& folder);

// The two calls some file systems refuse, replaceable so that tests can stand in for such a folder.
// Each returns what the system call does (a descriptor or 0, else -1 with errno set).
struct FileSystemCalls {
    int (*openUnnamed)(int folder, mode_t mode);
    int (*renameNoReplace)(int fromFolder, const char* from, int toFolder, const char* to);
};
// Sets the calls and returns the ones in use before.
FileSystemCalls setFileSystemCalls(FileSystemCalls calls);
FileSystemCalls systemFileSystemCalls();

}

}
