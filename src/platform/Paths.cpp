/*
 * Works out the per-user folders from the environment, creates them, and turns system errors into
 * readable reasons. The XDG folders are returned whether or not creating them worked, while the
 * runtime and socket folders come back only after passing a write check, or else as an
 * explanation. Nothing is remembered between calls: each one reads the environment and touches the
 * disk again.
 */
#include "platform/Paths.h"

#include "platform/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pixoranda::Paths {

namespace {

QString baseFolder(const char* variable, const char* homeRelative)
{
    // The XDG spec says a relative value is invalid and must be ignored.
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return QString::fromLocal8Bit(value);
    // Reached for an unset, empty or relative value: with home /home/u and ".cache" this gives
    // /home/u/.cache.
    return homeFolder() + QLatin1Char('/') + QLatin1String(homeRelative);
}

// Takes the error as a value, so callers must read errno before another system call can change it.
QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString appFolder(const char* variable, const char* homeRelative)
{
    return ensureFolder(baseFolder(variable, homeRelative) + QStringLiteral("/Pixoranda"));
}

}

QString ensureFolder(const QString& path)
{
    (void)makeWritableFolder(path);
    return path;
}

std::optional<QString> makeWritableFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    // Each missing folder on the way is made in turn, so the reason is the one of the step that failed.
    for (qsizetype from = 1;;) {
        // The search starts at 1 to pass the leading slash: /a/b is handled as /a, then /a/b.
        const qsizetype slash = native.indexOf('/', from);
        const bool last = slash < 0;
        const QByteArray step = last ? native : native.left(slash);
        // Parents get the usual mode less the umask, the folder itself 0700. A folder that already
        // exists keeps its mode.
        if (::mkdir(step.constData(), last ? 0700 : 0777) != 0 && errno != EEXIST)
            return reason(errno);
        struct stat info { };
        // EEXIST also comes back for a plain file, so the type is checked. stat() follows links,
        // so a link to a folder is accepted.
        if (::stat(step.constData(), &info) != 0)
            return reason(errno);
        if (!S_ISDIR(info.st_mode))
            return reason(ENOTDIR);
        if (last)
            break;
        from = slash + 1;
    }
    // Permission bits do not stop root, but a read-only mount does; access() reports both.
    if (::access(native.constData(), W_OK | X_OK) != 0)
        return reason(errno);
    return std::nullopt;
}

std::optional<QString> writeProblem(const QString& folder)
{
    // mkostemp replaces the six X's in place, so this must be a writable buffer; afterwards it
    // holds the real name for unlink.
    QByteArray name = QFile::encodeName(QDir::cleanPath(folder)) + "/.pxrXXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return reason(errno);
    // As much as a lock file or a short stored file holds.
    const char bytes[64] = {};
    const ssize_t written = ::write(fd, bytes, sizeof bytes);
    // Taken before close and unlink can overwrite errno. A short write, say 20 of 64 bytes, sets
    // no errno and is reported as a full disk.
    const int error = written < 0 ? errno : written < ssize_t(sizeof bytes) ? ENOSPC : 0;
    ::close(fd);
    ::unlink(name.constData());
    return error ? std::optional(reason(error)) : std::nullopt;
}

QString homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return QDir::cleanPath(QString::fromLocal8Bit(home));
    // sysconf gives -1 when there is no fixed limit; 16384 bytes then serve as the start.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry { };
    passwd* found = nullptr;
    // ERANGE means the entry did not fit. The buffer doubles until it does or has reached 1 MiB,
    // so the loop ends.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_dir && found->pw_dir[0] == '/')
        return QDir::cleanPath(QString::fromLocal8Bit(found->pw_dir));
    return QDir::rootPath();
}

std::expected<QString, QString> runtimeFolder()
{
    const std::expected<std::string, std::string> base = RuntimeFolder::find(true);
    if (!base)
        return std::unexpected(QStringLiteral("there is no private runtime folder: %1").arg(QString::fromStdString(base.error())));
    const QString folder = QFile::decodeName(QByteArray::fromStdString(*base)) + QStringLiteral("/Pixoranda");
    if (const std::optional<QString> problem = makeWritableFolder(folder))
        return std::unexpected(QStringLiteral("the runtime folder %1 cannot be written (%2)").arg(folder, *problem));
    return folder;
}

std::expected<QString, QString> socketFolder()
{
    const QString data = dataFolder();
    // An empty optional means no problem, so or_else runs the costlier write test only after the
    // folder has passed the permission check.
    const std::optional<QString> dataProblem = makeWritableFolder(data).or_else([&] { return writeProblem(data); });
    if (!dataProblem)
        return data;
    const std::expected<QString, QString> runtime = runtimeFolder();
    if (runtime)
        return runtime;
    // Both reasons go into the sentence, since both folders had to fail to get here.
    return std::unexpected(QStringLiteral("the data folder %1 cannot be written (%2), and %3").arg(data, *dataProblem, runtime.error()));
}

QString dataFolder() { return appFolder("XDG_DATA_HOME", ".local/share"); }
QString cacheFolder() { return appFolder("XDG_CACHE_HOME", ".cache"); }
QString stateFolder() { return appFolder("XDG_STATE_HOME", ".local/state"); }
QString configFolder() { return appFolder("XDG_CONFIG_HOME", ".config"); }

}
