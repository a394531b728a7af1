#pragma once
#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>
#include <sys/types.h>

namespace pixoranda {

// Replaces a file's contents all at once: the bytes go to a temporary file in the same folder,
// are flushed to disk, then renamed over the old file. A failure at any step (a full disk, a
// folder that cannot be written, a kill midway) leaves the old file exactly as it was.
namespace AtomicFile {

// A file's new bytes, written aside and flushed, waiting to be put in place. Stores that must
// record a file elsewhere before it appears (a picture and the index that lists it) prepare the
// file, write the record, then commit. Dropping it uncommitted removes the temporary file.
class Prepared final {
public:
    Prepared(QString path, QByteArray temporaryPath);
    Prepared(Prepared&& other) noexcept;
    Prepared& operator=(Prepared&& other) noexcept;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared();

    // Renames the temporary file over the path. Only the first call does anything.
    std::expected<void, QString> commit();
    // Removes the temporary file now.
    void discard();
    const QString& path() const { return m_path; }

private:
    QString m_path;
    QByteArray m_temporaryPath; // empty once committed or discarded
};

// The error is a readable sentence that names the path. Without a mode the file keeps the old
// file's permissions (a new one gets 0666 less the umask); with one it gets exactly that mode,
// from the moment the temporary file exists, so private data is never readable by others.
std::expected<void, QString> write(const QString& path, const QByteArray& data, std::optional<mode_t> mode = std::nullopt);
std::expected<Prepared, QString> prepare(const QString& path, const QByteArray& data, std::optional<mode_t> mode = std::nullopt);

// Flushes a folder's entries, so that renames into it survive a power loss.
std::expected<void, QString> syncFolder(const QString& folder);

// Whether a file name has the form of the temporary files above (".<name>.XXXXXX"): what a kill
// between prepare and commit leaves behind, for the owner of the folder to remove.
bool isTemporaryName(const QString& fileName);

}

}
