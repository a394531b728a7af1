/*
 * Reads a release's zip through libzip and judges every entry before the first one is written.
 * Both check and unpack open the archive and run entries(), which tests names, types and sizes;
 * unpack then writes out that same list, using each entry's position as its zip index. An entry's
 * contents are read only while unpacking, so damaged data can pass check and show up there.
 */
#include "update/UpdateArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace pixoranda::UpdateArchive {

namespace {

struct ZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Zip = std::unique_ptr<zip_t, ZipClose>;

std::expected<Zip, QString> open(const QString& path)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return std::unexpected(QStringLiteral("the archive is not a readable zip file"));
    return Zip(archive);
}

// Whole path parts are compared: "bin/../../x" splits into "bin", "..", "..", "x" and is refused,
// while "a..b" passes. Empty parts are skipped, so a folder's closing slash does no harm.
bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QStringLiteral("..") || part == QStringLiteral("."))
            return false;
    return true;
}

// The entry's Unix file type and permission bits; a zip made elsewhere carries none.
std::optional<mode_t> unixMode(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return std::nullopt;
    // The upper half holds the Unix st_mode: attributes of 0x81ED0000 give 0x81ED, octal 100755, a
    // plain file with rwxr-xr-x.
    return mode_t(attributes >> 16);
}

struct Entry {
    QString name;
    bool folder = false;
    mode_t permissions = 0644;
    zip_uint64_t size = 0;
};

std::expected<std::vector<Entry>, QString> entries(zip_t* archive)
{
    std::vector<Entry> result;
    std::int64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)
            || !(stat.valid & ZIP_STAT_SIZE))
            return std::unexpected(QStringLiteral("the archive has an unreadable entry"));
        Entry entry;
        entry.name = QString::fromUtf8(stat.name);
        if (!isSafeName(entry.name))
            return std::unexpected(QStringLiteral("the archive has an unsafe name: ") + entry.name);
        entry.folder = entry.name.endsWith(QLatin1Char('/'));
        // Without Unix type bits the entry keeps the default 0644, and only the closing slash
        // tells a folder from a file.
        if (const auto mode = unixMode(archive, zip_uint64_t(index)); mode && (*mode & S_IFMT) != 0) {
            const mode_t type = *mode & S_IFMT;
            if (type != S_IFREG && type != S_IFDIR)
                return std::unexpected(QStringLiteral("the archive has a link or special entry: ") + entry.name);
            if ((type == S_IFDIR) != entry.folder)
                return std::unexpected(QStringLiteral("the archive has a mislabelled entry: ") + entry.name);
            // Drops the set-user-ID, set-group-ID and sticky bits and write access for group and
            // others: 04777 becomes 0755.
            entry.permissions = *mode & 0755;
        }
        entry.size = stat.size;
        total += std::int64_t(stat.size);
        // The running sum counts as well as the single size: two entries of 1.5 GiB each pass
        // alone, but the second brings total to 3 GiB and is refused. Exactly 2 GiB still passes.
        if (stat.size > zip_uint64_t(maximumUnpackedBytes) || total > maximumUnpackedBytes)
            return std::unexpected(QStringLiteral("the archive unpacks too large"));
        // No entry is skipped without refusing the archive, so the position in result equals the
        // zip index; unpack relies on that.
        result.push_back(entry);
    }
    if (result.empty())
        return std::unexpected(QStringLiteral("the archive is empty"));
    return result;
}

std::expected<void, QString> writeEntry(zip_t* archive, zip_uint64_t index, const Entry& entry, const QString& path)
{
    const std::unique_ptr<zip_file_t, ZipFileClose> source(zip_fopen_index(archive, index, 0));
    QFile target(path);
    // NewOnly fails when the path exists, so a second entry of the same name ends the unpacking
    // instead of overwriting the first.
    if (!source || !target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return std::unexpected(QStringLiteral("could not unpack ") + entry.name);
    char buffer[1 << 16];
    zip_uint64_t written = 0;
    for (;;) {
        const zip_int64_t read = zip_fread(source.get(), buffer, sizeof buffer);
        if (read < 0)
            return std::unexpected(QStringLiteral("the archive is damaged at ") + entry.name);
        if (read == 0)
            break;
        written += zip_uint64_t(read);
        // The total was limited by the declared sizes, so an entry that expands beyond its own is
        // stopped here.
        if (written > entry.size || target.write(buffer, read) != read)
            return std::unexpected(QStringLiteral("could not unpack ") + entry.name);
    }
    target.close();
    // chmod sets the bits whatever the umask is; 0600 is added so that the owner can read and
    // write: 0555 becomes 0755.
    if (::chmod(QFile::encodeName(path).constData(), entry.permissions | 0600) != 0)
        return std::unexpected(QStringLiteral("could not unpack ") + entry.name);
    return {};
}

}

std::expected<void, QString> check(const QString& archivePath)
{
    auto archive = open(archivePath);
    if (!archive)
        return std::unexpected(archive.error());
    auto list = entries(archive->get());
    if (!list)
        return std::unexpected(list.error());
    return {};
}

// A failure midway leaves behind what was written so far; swapInRelease removes the folder around
// it.
std::expected<void, QString> unpack(const QString& archivePath, const QString& folder)
{
    auto archive = open(archivePath);
    if (!archive)
        return std::unexpected(archive.error());
    auto list = entries(archive->get());
    if (!list)
        return std::unexpected(list.error());
    // mkpath also succeeds on a folder that is already there, hence the separate test.
    if (QFileInfo::exists(folder) || !QDir().mkpath(folder))
        return std::unexpected(QStringLiteral("could not make the folder to unpack into"));
    const QDir root(folder);
    for (size_t index = 0; index < list->size(); ++index) {
        const Entry& entry = (*list)[index];
        const QString path = root.filePath(entry.name);
        if (entry.folder) {
            if (!root.mkpath(entry.name))
                return std::unexpected(QStringLiteral("could not unpack ") + entry.name);
            continue;
        }
        // A zip need not list its folders, or may list them after their files, so the parents are
        // made here too.
        if (!root.mkpath(QFileInfo(path).path()))
            return std::unexpected(QStringLiteral("could not unpack ") + entry.name);
        if (auto written = writeEntry(archive->get(), index, entry, path); !written)
            return written;
    }
    return {};
}

}
