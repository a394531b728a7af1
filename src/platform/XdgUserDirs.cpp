/*
 * Finds a user folder by scanning the settings file line by line. lookup opens the file under
 * configHome and hands each line to folderOnLine, which eats it from the front with skipBlanks and
 * consume and gives up at the first mismatch. No state is kept between calls.
 */
#include "platform/XdgUserDirs.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <optional>

namespace pixoranda::XdgUserDirs {

QString configHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative value is not absolute, so all three fall back to .config.
    return QDir::isAbsolutePath(configured) ? configured : Paths::homeFolder() + QStringLiteral("/.config");
}

QString settingsFile() { return configHome() + QStringLiteral("/user-dirs.dirs"); }

namespace {

std::string_view skipBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

// On a mismatch the text stays untouched, so another prefix can be tried on it.
bool consume(std::string_view& text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// The folder one line names for the type, or none when the line is about something else or is
// not in one of the two forms the settings file allows.
std::optional<QString> folderOnLine(std::string_view line, std::string_view type)
{
    line = skipBlanks(line);
    if (!consume(line, "XDG_") || !consume(line, type) || !consume(line, "_DIR"))
        return std::nullopt;
    line = skipBlanks(line);
    if (!consume(line, "="))
        return std::nullopt;
    line = skipBlanks(line);
    if (!consume(line, "\""))
        return std::nullopt;

    QByteArray path;
    // $HOME counts only before a slash or the closing quote: "$HOMES/a" is rejected. A bare
    // "$HOME" becomes the home folder plus a slash, which cleanPath drops.
    if (consume(line, "$HOME/") || (line.starts_with("$HOME\"") && consume(line, "$HOME")))
        path = QFile::encodeName(Paths::homeFolder()) + '/';
    else if (!line.starts_with('/'))
        return std::nullopt;
    while (!line.empty() && line.front() != '"') {
        // The escaped byte is taken literally, so \" does not end the path; a backslash ending the
        // line is kept.
        if (line.front() == '\\' && line.size() > 1)
            line.remove_prefix(1);
        path.append(line.front());
        line.remove_prefix(1);
    }
    return QDir::cleanPath(QFile::decodeName(path));
}

}

QString lookup(std::string_view type)
{
    QFile file(settingsFile());
    std::optional<QString> found;
    // A file that cannot be opened leaves found empty, giving the fallback below.
    if (file.open(QIODevice::ReadOnly)) {
        // As in the shell, a later line for the same type wins.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (std::optional<QString> folder = folderOnLine(std::string_view(line.constData(), size_t(line.size())), type))
                found = std::move(folder);
    }
    if (found)
        return *found;
    return type == "DESKTOP" ? Paths::homeFolder() + QStringLiteral("/Desktop") : Paths::homeFolder();
}

}
