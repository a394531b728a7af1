#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pixoranda::AtomicFile {

namespace {

int openUnnamedFile(int folder, mode_t mode) { return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); }

int renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to)
{
    return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
}

std::atomic<int (*)(int, mode_t)> openUnnamed { openUnnamedFile };
std::atomic<int (*)(int, const char*, int, const char*)> renameNoReplace { renameWithoutReplacing };

QString sentence(const QString& what, const QString& path, int error)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

Failure failure(const QString& what, const QString& path, int error) { return { sentence(what, path, error), error }; }

std::expected<void, QString> messageOnly(const std::expected<void, Failure>& result)
{
    if (!result)
        return std::unexpected(result.error().message);
    return {};
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A short name of its own rather than the final name with a suffix: the final name may already be
// as long as the folder allows.
QByteArray temporaryName()
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // From the system's generator: a process forked from this one must not pick the same names.
    quint64 bits = QRandomGenerator::system()->generate64();
    QByteArray name = ".pxr";
    for (int i = 0; i < 6; ++i, bits /= sizeof letters - 1)
        name += letters[bits % (sizeof letters - 1)];
    return name;
}

// Creates a hidden file of a fresh temporary name; returns its descriptor and sets the name.
int createNamedTemporary(int folder, mode_t mode, QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName();
        const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives a name in `toFolder` to an entry of `fromFolder`: a hard link, which never replaces.
int linkNamed(int fromFolder, const char* from, int toFolder, const char* to) { return ::linkat(fromFolder, from, toFolder, to, 0); }

// The folder of this app's own where a new file may take its passing name; -1 when unset.
std::atomic<int> stagingFolder { -1 };

// Whether a rename can go from one folder to the other: the same mount (a bind mount of the same
// file system refuses it) and the same device (btrfs subvolumes share a mount and refuse it too).
bool onSameMount(int first, int second)
{
    struct statx a {};
    struct statx b {};
    if (::statx(first, "", AT_EMPTY_PATH, STATX_MNT_ID, &a) != 0 || ::statx(second, "", AT_EMPTY_PATH, STATX_MNT_ID, &b) != 0)
        return false;
    if (!(a.stx_mask & STATX_MNT_ID) || !(b.stx_mask & STATX_MNT_ID))
        return false;
    return a.stx_mnt_id == b.stx_mnt_id && a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor;
}

// The staging folder, as a descriptor of the caller's own, when a file of `folder` can be renamed
// from it; else -1.
int stagingFolderFor(int folder)
{
    const int staging = stagingFolder.load();
    if (staging < 0 || !onSameMount(staging, folder))
        return -1;
    return ::fcntl(staging, F_DUPFD_CLOEXEC, 0);
}

// Exactly the form temporaryName() makes: in a user's folder, nothing else is taken for ours.
bool isOwnTemporaryName(const char* name)
{
    if (std::strlen(name) != 10 || std::strncmp(name, ".pxr", 4) != 0)
        return false;
    for (const char* letter = name + 4; *letter; ++letter)
        if (!(std::isalnum(static_cast<unsigned char>(*letter)) && static_cast<unsigned char>(*letter) < 0x80))
            return false;
    return true;
}

// A passing name of ours whose file was not written for this long belongs to no write still
// going: one that is going writes the file, or puts it in place, within moments.
constexpr std::chrono::seconds leftoverAge { 600 };

// Removes from a folder the passing names a kill left there: regular files of our own name form,
// of this user, not written for `leftoverAge`. For folders where writes cannot avoid such a name.
void removeLeftoversIn(int folder)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto age = [&](const timespec& time) { return std::chrono::seconds(now.tv_sec - time.tv_sec); };
    while (const dirent* entry = ::readdir(dir)) {
        if (!isOwnTemporaryName(entry->d_name))
            continue;
        struct stat file {};
        if (::fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid())
            continue;
        // A time ahead of ours (another machine's clock, on a network folder) is never old.
        if (age(file.st_mtim) < leftoverAge)
            continue;
        ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Gives a name to the unnamed file. Through /proc any user may; AT_EMPTY_PATH needs a privilege.
int linkUnnamed(int unnamed, int folder, const char* to)
{
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", unnamed);
    if (::linkat(AT_FDCWD, procPath, folder, to, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return -1;
    return ::linkat(unnamed, "", folder, to, AT_EMPTY_PATH);
}

bool procFileDescriptorsVisible()
{
    static const bool visible = ::access("/proc/self/fd", X_OK) == 0;
    return visible;
}

// The mode a new file is created with: exactly the one asked for, else the old file's, else
// 0666 less the umask (the kernel takes the umask off at creation).
struct CreationMode {
    mode_t atCreation;
    std::optional<mode_t> exact;
};

CreationMode creationMode(int folder, const QByteArray& fileName, std::optional<mode_t> mode)
{
    if (mode)
        return { mode_t(*mode & 0700), mode_t(*mode & 07777) };
    struct stat old {};
    if (::fstatat(folder, fileName.constData(), &old, 0) == 0 && S_ISREG(old.st_mode))
        return { 0600, mode_t(old.st_mode & 07777) };
    return { 0666, std::nullopt };
}

}

Prepared::Prepared(QString path, int folder, QByteArray fileName)
    : m_path(std::move(path))
    , m_folder(folder)
    , m_fileName(std::move(fileName))
{
}

Prepared::Prepared(Prepared&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_folder(std::exchange(other.m_folder, -1))
    , m_fileName(std::move(other.m_fileName))
    , m_unnamed(std::exchange(other.m_unnamed, -1))
    , m_temporaryName(std::exchange(other.m_temporaryName, QByteArray()))
    , m_temporaryFolder(std::exchange(other.m_temporaryFolder, -1))
{
}

Prepared& Prepared::operator=(Prepared&& other) noexcept
{
    if (this != &other) {
        discard();
        m_path = std::move(other.m_path);
        m_folder = std::exchange(other.m_folder, -1);
        m_fileName = std::move(other.m_fileName);
        m_unnamed = std::exchange(other.m_unnamed, -1);
        m_temporaryName = std::exchange(other.m_temporaryName, QByteArray());
        m_temporaryFolder = std::exchange(other.m_temporaryFolder, -1);
    }
    return *this;
}

Prepared::~Prepared() { discard(); }

std::expected<void, QString> Prepared::commit()
{
    return messageOnly(place(Existing::replace));
}

std::expected<void, Failure> Prepared::place(Existing existing)
{
    if (m_folder < 0)
        return {};
    const char* target = m_fileName.constData();
    int result = 0;
    int error = 0;
    bool temporaryNameStays = false; // a second link to the placed file, to be removed
    if (m_unnamed >= 0) {
        // A link never replaces: it is the whole no-replace write, and the replacing one wherever
        // nothing is there yet. Over an old file it takes a passing name, renamed over the old.
        result = linkUnnamed(m_unnamed, m_folder, target);
        error = errno;
        if (result != 0 && error == EEXIST && existing == Existing::replace) {
            // That name is best taken in the staging folder, where a kill between the link and
            // the rename leaves nothing in the user's folder.
            m_temporaryFolder = stagingFolderFor(m_folder);
            result = linkAsideAndRename(target, error);
            if (result != 0 && m_temporaryFolder >= 0) {
                ::close(std::exchange(m_temporaryFolder, -1));
                result = linkAsideAndRename(target, error);
            }
        }
    } else if (existing == Existing::replace) {
        result = ::renameat(temporaryFolder(), m_temporaryName.constData(), m_folder, target);
        error = errno;
    } else {
        result = renameNoReplace.load()(temporaryFolder(), m_temporaryName.constData(), m_folder, target);
        error = errno;
        // NFS, CIFS and many FUSE mounts refuse the flag. A hard link of the finished file is just
        // as exclusive; the temporary name then goes on its own.
        if (result != 0 && (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)) {
            result = linkNamed(temporaryFolder(), m_temporaryName.constData(), m_folder, target);
            error = errno;
            temporaryNameStays = result == 0;
        }
    }
    if (result != 0) {
        discard();
        if (existing == Existing::keep && error == EEXIST)
            return std::unexpected(failure(QStringLiteral("Cannot create"), m_path, error));
        return std::unexpected(failure(QStringLiteral("Cannot replace"), m_path, error));
    }
    if (!temporaryNameStays)
        m_temporaryName.clear(); // renamed into place
    discard();
    return {};
}

int Prepared::linkAsideAndRename(const char* target, int& error)
{
    if (m_temporaryFolder < 0)
        removeLeftoversIn(m_folder);
    int result = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporaryName = temporaryName();
        result = linkUnnamed(m_unnamed, temporaryFolder(), m_temporaryName.constData());
        error = errno;
        if (result == 0 || error != EEXIST)
            break;
    }
    if (result != 0) {
        m_temporaryName.clear();
        return result;
    }
    result = ::renameat(temporaryFolder(), m_temporaryName.constData(), m_folder, target);
    error = errno;
    if (result != 0) {
        ::unlinkat(temporaryFolder(), m_temporaryName.constData(), 0);
        m_temporaryName.clear();
    }
    return result;
}

void Prepared::discard()
{
    if (!m_temporaryName.isEmpty() && m_folder >= 0)
        ::unlinkat(temporaryFolder(), m_temporaryName.constData(), 0);
    m_temporaryName.clear();
    if (m_temporaryFolder >= 0)
        ::close(std::exchange(m_temporaryFolder, -1));
    if (m_unnamed >= 0)
        ::close(std::exchange(m_unnamed, -1));
    if (m_folder >= 0)
        ::close(std::exchange(m_folder, -1));
}

std::expected<Prepared, Failure> prepareIn(int folder, const QByteArray& fileName, const QString& path,
    const QByteArray& data, std::optional<mode_t> mode)
{
    const int ownFolder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (ownFolder < 0)
        return std::unexpected(failure(QStringLiteral("Cannot create a temporary file for"), path, errno));
    Prepared prepared(path, ownFolder, fileName);

    const CreationMode creation = creationMode(ownFolder, fileName, mode);
    int fd = procFileDescriptorsVisible() ? openUnnamed.load()(ownFolder, creation.atCreation) : -1;
    if (fd >= 0) {
        prepared.m_unnamed = fd;
    } else {
        // Without unnamed files the bytes need a name while they are written: in the staging
        // folder when the file can be renamed from there, else beside the target, where what
        // earlier kills left is swept first.
        prepared.m_temporaryFolder = stagingFolderFor(ownFolder);
        if (prepared.m_temporaryFolder >= 0)
            fd = createNamedTemporary(prepared.m_temporaryFolder, creation.atCreation, prepared.m_temporaryName);
        if (fd < 0) {
            if (prepared.m_temporaryFolder >= 0)
                ::close(std::exchange(prepared.m_temporaryFolder, -1));
            removeLeftoversIn(ownFolder);
            fd = createNamedTemporary(ownFolder, creation.atCreation, prepared.m_temporaryName);
        }
        if (fd < 0)
            return std::unexpected(failure(QStringLiteral("Cannot create a temporary file for"), path, errno));
    }

    if (creation.exact)
        ::fchmod(fd, *creation.exact);
    const bool written = writeAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
    int error = errno;
    // The unnamed file stays open until it is linked; the named one is done with.
    if (prepared.m_unnamed < 0 && ::close(fd) != 0 && written)
        return std::unexpected(failure(QStringLiteral("Cannot write"), path, errno));
    if (!written)
        return std::unexpected(failure(QStringLiteral("Cannot write"), path, error ? error : EIO));
    return prepared;
}

std::expected<void, Failure> writeIn(int folder, const QByteArray& fileName, const QString& path, const QByteArray& data,
    Existing existing, std::optional<mode_t> mode)
{
    auto prepared = prepareIn(folder, fileName, path, data, mode);
    if (!prepared)
        return std::unexpected(prepared.error());
    return prepared->place(existing);
}

std::expected<Prepared, QString> prepare(const QString& path, const QByteArray& data, std::optional<mode_t> mode)
{
    const QFileInfo info(path);
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return std::unexpected(sentence(QStringLiteral("Cannot create a temporary file for"), path, errno));
    auto prepared = prepareIn(folder, QFile::encodeName(info.fileName()), info.absoluteFilePath(), data, mode);
    ::close(folder);
    if (!prepared)
        return std::unexpected(prepared.error().message);
    return std::move(*prepared);
}

namespace {

// The path with its folder as the kernel finds it: ".." after a link goes to the link target's
// parent, where the lexical clean-up of a path (which the write does) would go elsewhere.
QString withFolderResolved(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.path()).canonicalFilePath();
    if (folder.isEmpty())
        return path;
    return folder.endsWith(u'/') ? folder + file.fileName() : folder + u'/' + file.fileName();
}

}

std::expected<QString, QString> linkedFile(const QString& path)
{
    // As many links as the kernel follows in one path before it gives up with ELOOP.
    constexpr int mostLinks = 40;
    QString current = QFileInfo(path).absoluteFilePath();
    for (int followed = 0; followed <= mostLinks; ++followed) {
        const QByteArray native = QFile::encodeName(current);
        struct stat entry {};
        if (::lstat(native.constData(), &entry) != 0 || !S_ISLNK(entry.st_mode))
            return withFolderResolved(current);
        QByteArray target(qsizetype(entry.st_size > 0 ? entry.st_size : 4096) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return std::unexpected(sentence(QStringLiteral("Cannot read the link"), current, errno));
        if (length >= target.size()) // it grew since the lstat
            return std::unexpected(sentence(QStringLiteral("Cannot read the link"), current, EAGAIN));
        target.truncate(length);
        const QString named = QFile::decodeName(target);
        // A relative target is relative to the link's folder.
        current = QDir::isAbsolutePath(named) ? named : QFileInfo(current).path() + u'/' + named;
    }
    return std::unexpected(sentence(QStringLiteral("Cannot follow the links of"), path, ELOOP));
}

std::expected<void, QString> write(const QString& path, const QByteArray& data, std::optional<mode_t> mode, Existing existing)
{
    auto prepared = prepare(path, data, mode);
    if (!prepared)
        return std::unexpected(prepared.error());
    return messageOnly(prepared->place(existing));
}

std::expected<void, QString> syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(sentence(QStringLiteral("Cannot open"), folder, errno));
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        return std::unexpected(sentence(QStringLiteral("Cannot flush"), folder, error));
    return {};
}

bool isTemporaryName(const QString& fileName)
{
    // Six letters and digits, as temporaryName() and mkstemp (which older versions used) make them.
    static const QRegularExpression form(QStringLiteral("^\\.(pxr|.+\\.)[A-Za-z0-9]{6}$"));
    return form.match(fileName).hasMatch();
}

int removeStaleTemporaries(const QString& folder)
{
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (!isTemporaryName(name))
            continue;
        struct stat entry {};
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        if (::lstat(path.constData(), &entry) == 0 && S_ISREG(entry.st_mode) && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

void setStagingFolder(const QString& folder)
{
    const int fd = folder.isEmpty() ? -1 : ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int old = stagingFolder.exchange(fd);
    if (old >= 0)
        ::close(old);
}

FileSystemCalls setFileSystemCalls(FileSystemCalls calls)
{
    return { openUnnamed.exchange(calls.openUnnamed), renameNoReplace.exchange(calls.renameNoReplace) };
}

FileSystemCalls systemFileSystemCalls() { return { openUnnamedFile, renameWithoutReplacing }; }

}
