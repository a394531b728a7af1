#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda::Paths {

namespace {

QString baseFolder(const char* variable, const char* homeRelative)
{
    // The XDG spec says a relative value is invalid and must be ignored.
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return QString::fromLocal8Bit(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(homeRelative);
}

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
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    // Each missing folder on the way is made in turn, so the reason is the one of the step that failed.
    for (qsizetype from = 1;;) {
        const qsizetype slash = native.indexOf('/', from);
        const bool last = slash < 0;
        const QByteArray step = last ? native : native.left(slash);
        if (::mkdir(step.constData(), last ? 0700 : 0777) != 0 && errno != EEXIST)
            return reason(errno);
        struct stat info { };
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

QString dataFolder() { return appFolder("XDG_DATA_HOME", ".local/share"); }
QString cacheFolder() { return appFolder("XDG_CACHE_HOME", ".cache"); }
QString stateFolder() { return appFolder("XDG_STATE_HOME", ".local/state"); }
QString configFolder() { return appFolder("XDG_CONFIG_HOME", ".config"); }

}
