#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <sys/stat.h>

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
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
    }
    return path;
}

QString dataFolder() { return appFolder("XDG_DATA_HOME", ".local/share"); }
QString cacheFolder() { return appFolder("XDG_CACHE_HOME", ".cache"); }
QString stateFolder() { return appFolder("XDG_STATE_HOME", ".local/state"); }
QString configFolder() { return appFolder("XDG_CONFIG_HOME", ".config"); }

}
