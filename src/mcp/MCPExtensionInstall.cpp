#include "mcp/MCPExtension.h"

#include "platform/FileManager.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <array>
#include <optional>

namespace pixoranda {

namespace {

// The names the assistant's desktop entry goes by.
constexpr std::array<const char*, 2> assistantEntryIDs { "com.anthropic.claudefordesktop", "claude-desktop" };

QStringList applicationFolders()
{
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    QStringList folders { (home.startsWith(QLatin1Char('/')) ? home : QDir::homePath() + QStringLiteral("/.local/share"))
        + QStringLiteral("/applications") };
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (dir.startsWith(QLatin1Char('/')))
            folders << dir + QStringLiteral("/applications");
    return folders;
}

// A desktop entry's value with the format's general escapes undone; an unknown escape stays.
QString unescapedValue(const QString& raw)
{
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        switch (raw[++i].unicode()) {
        case 's': value += QLatin1Char(' '); break;
        case 'n': value += QLatin1Char('\n'); break;
        case 't': value += QLatin1Char('\t'); break;
        case 'r': value += QLatin1Char('\r'); break;
        case '\\': value += QLatin1Char('\\'); break;
        default: value += QLatin1Char('\\') + raw[i];
        }
    }
    return value;
}

struct DesktopEntry {
    bool hidden = false;
    QString exec;
};

std::optional<DesktopEntry> readDesktopEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    DesktopEntry entry;
    bool inMainGroup = false;
    for (const QByteArray& bytes : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QStringLiteral("Exec"))
            entry.exec = unescapedValue(value);
        else if (key == QStringLiteral("Hidden"))
            entry.hidden = value == QStringLiteral("true");
    }
    return entry;
}

// The Exec line of the first entry found; the earlier folder wins, and an entry there that is
// hidden removes the ones below it.
std::optional<QString> assistantExecLine()
{
    for (const char* id : assistantEntryIDs) {
        for (const QString& folder : applicationFolders()) {
            const std::optional<DesktopEntry> entry
                = readDesktopEntry(folder + QLatin1Char('/') + QLatin1String(id) + QStringLiteral(".desktop"));
            if (!entry)
                continue;
            if (entry->hidden)
                break;
            return entry->exec;
        }
    }
    return std::nullopt;
}


// The Exec line split into words by the desktop-entry rules (double quotes, backslash escapes
// inside them), with the file field code given the bundle. None when the line has no place for a
// file.
std::optional<QStringList> desktopEntryCommand(const QString& execLine, const QString& file)
{
    QStringList words;
    QString word;
    bool inWord = false, quoted = false, tookFile = false;
    for (qsizetype i = 0; i < execLine.size(); ++i) {
        const QChar c = execLine[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < execLine.size()) {
                word += execLine[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('%') && i + 1 < execLine.size()) {
            const QChar code = execLine[++i];
            if (code == QLatin1Char('%')) {
                word += code;
            } else if (!tookFile && (code == QLatin1Char('f') || code == QLatin1Char('F'))) {
                word += file;
                tookFile = true;
            } else if (!tookFile && (code == QLatin1Char('u') || code == QLatin1Char('U'))) {
                word += QUrl::fromLocalFile(file).toString();
                tookFile = true;
            }
            // Every other field code stands for nothing here.
        } else {
            word += c;
        }
    }
    if (inWord && !word.isEmpty())
        words << word;
    if (!tookFile || words.isEmpty())
        return std::nullopt;
    return words;
}

}

bool isClaudeDesktopInstalled() { return assistantExecLine().has_value(); }

std::expected<void, QString> installClaudeExtension()
{
    const std::expected<QString, QString> bundle = buildClaudeExtension(Paths::cacheFolder());
    if (!bundle)
        return std::unexpected(bundle.error());
    if (const std::optional<QString> exec = assistantExecLine()) {
        if (const std::optional<QStringList> command = desktopEntryCommand(*exec, *bundle)) {
            const QString program = command->first();
            if (QProcess::startDetached(program, command->mid(1)))
                return {};
        }
    }
    revealInFileManager(*bundle);
    return {};
}

}
