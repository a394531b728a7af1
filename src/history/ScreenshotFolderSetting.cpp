/*
 * Finds the folder the running desktop's screenshot tool saves into. readScreenshotFolderSetting
 * chooses a reader by desktop name and gives it the pictures folder as fallback; the folder that
 * comes back then goes through resolvePath, so that different spellings of one existing folder end
 * up as the same string.
 */
#include "history/ScreenshotFolderSetting.h"

#include "platform/Paths.h"
#include "platform/XdgUserDirs.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <cstdlib>

namespace pixoranda {

namespace {

// The tools store a file URL or a plain path, sometimes with a leading "~".
std::optional<QString> existingFolder(const QString& value)
{
    QString path = value.trimmed();
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    else if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = Paths::homeFolder() + path.mid(1);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

QString firstDesktop()
{
    // Only the first entry counts: "ubuntu:GNOME" gives "UBUNTU", which matches no tool below and
    // takes the default branch.
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':')).value(0).trimmed().toUpper();
}

ScreenshotFolderSetting spectacle(const QString& pictures, QString userDirs)
{
    const QString file = XdgUserDirs::configHome() + QStringLiteral("/spectaclerc");
    QSettings settings(file, QSettings::IniFormat);
    auto value = [&](const char* key) {
        for (const char* group : { "Save", "General" }) {
            const QVariant found = settings.value(QLatin1String(group) + QLatin1Char('/') + QLatin1String(key));
            // Only a missing key is invalid, so a key present with an empty value ends the search.
            if (found.isValid())
                return found.toString();
        }
        return QString();
    };
    ScreenshotFolderSetting setting { existingFolder(value("defaultSaveLocation")).value_or(pictures), std::nullopt, { file, std::move(userDirs) } };
    static const QString defaultFormat = QStringLiteral("Screenshot_%Y%M%D_%H%m%S");
    const QString format = value("saveFilenameFormat");
    if (!format.isEmpty() && format != defaultFormat) {
        // The prefix is the text before the first "%": "Shot-%Y" has it at index 5 and gives
        // "Shot-". A format without "%" is taken whole, and one that starts with "%" leaves the
        // prefix unset.
        const QString prefix = format.left(format.indexOf(QLatin1Char('%')) < 0 ? format.size() : format.indexOf(QLatin1Char('%')));
        if (!prefix.isEmpty())
            setting.namePrefix = prefix;
    }
    return setting;
}

ScreenshotFolderSetting xfceScreenshooter(const QString& pictures, QString userDirs)
{
    const QString file = XdgUserDirs::configHome() + QStringLiteral("/xfce4/xfce4-screenshooter");
    QSettings settings(file, QSettings::IniFormat);
    return { existingFolder(settings.value(QStringLiteral("screenshot_dir")).toString()).value_or(pictures), std::nullopt,
        { file, std::move(userDirs) } };
}

}

QString resolvePath(const QString& path)
{
    QString resolved = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath returns an empty string for a path that does not exist.
    if (resolved.isEmpty())
        resolved = QDir::cleanPath(path);
    // The size check keeps the root folder "/" from being cut to nothing.
    while (resolved.size() > 1 && resolved.endsWith(QLatin1Char('/')))
        resolved.chop(1);
    return resolved;
}

ScreenshotFolderSetting readScreenshotFolderSetting()
{
    const QString pictures = XdgUserDirs::lookup("PICTURES");
    QString userDirs = XdgUserDirs::settingsFile();
    const QString desktop = firstDesktop();
    ScreenshotFolderSetting setting;
    if (desktop == QLatin1String("KDE"))
        setting = spectacle(pictures, std::move(userDirs));
    else if (desktop == QLatin1String("XFCE"))
        setting = xfceScreenshooter(pictures, std::move(userDirs));
    else
        setting = { pictures + QStringLiteral("/Screenshots"), std::nullopt, { std::move(userDirs) } };
    setting.folder = resolvePath(setting.folder);
    return setting;
}

}
