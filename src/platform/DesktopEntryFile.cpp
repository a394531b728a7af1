/*
 * Finds desktop entry files by id and parses their main group into a table of keys and unescaped
 * values. `locate` turns an id into a path, `read` turns the path into an entry, and the lookups
 * then work on that table without touching the file again. Translations sit in the same table
 * under their full key, such as `Name[de]`, and are picked by the environment's languages at the
 * time of the lookup. `program` needs no entry: it takes the text of an Exec value.
 */
#include "platform/DesktopEntryFile.h"

#include <QFile>
#include <QStandardPaths>

namespace pixoranda {

namespace {

QString unescaped(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != u'\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        switch (text[++i].unicode()) {
        case 's': result += u' '; break;
        case 'n': result += u'\n'; break;
        case 't': result += u'\t'; break;
        case 'r': result += u'\r'; break;
        default: result += text[i]; break; // "\\" and, leniently, anything else
        }
    }
    return result;
}

// The paths an id may name: each dash either itself or a folder's end, the plain name first.
QStringList relativePaths(const QString& desktopId)
{
    QStringList paths { desktopId };
    // The number of paths doubles with each dash, so only the first six are tried as folders,
    // which gives 64 paths at most; later dashes stay dashes.
    const qsizetype dashes = std::min<qsizetype>(desktopId.count(u'-'), 6);
    // Each bit of `choice` stands for one dash, the lowest for the first: `a-b-c` gives `a/b-c`
    // for 1, `a-b/c` for 2 and `a/b/c` for 3.
    for (int choice = 1; choice < (1 << dashes); ++choice) {
        QString path = desktopId;
        int dash = 0;
        for (qsizetype i = 0; i < path.size() && dash < dashes; ++i)
            if (path[i] == u'-' && (choice >> dash++ & 1))
                path[i] = u'/';
        paths << path;
    }
    return paths;
}

// The user's languages as translations are named, most wanted first: "de_AT@euro" gives
// de_AT@euro, de_AT, de@euro, de.
QStringList languageNames()
{
    QStringList locales;
    const QString language = qEnvironmentVariable("LANGUAGE");
    if (!language.isEmpty())
        locales = language.split(u':', Qt::SkipEmptyParts);
    // The first variable that is set wins, and its locale goes after the entries of LANGUAGE as a
    // last resort.
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const QString locale = qEnvironmentVariable(variable);
        if (!locale.isEmpty()) {
            locales << locale;
            break;
        }
    }
    QStringList names;
    for (const QString& locale : locales) {
        const qsizetype at = locale.indexOf(u'@');
        const QString modifier = at < 0 ? QString() : locale.mid(at);
        QString base = at < 0 ? locale : locale.left(at);
        // The modifier is cut off before the character set, which is dropped: `de_AT.UTF-8@euro`
        // leaves `de_AT` and `@euro`.
        base = base.left(base.indexOf(u'.') < 0 ? base.size() : base.indexOf(u'.'));
        const QString lang = base.left(base.indexOf(u'_') < 0 ? base.size() : base.indexOf(u'_'));
        // A locale without country or modifier yields the same name four times, hence the check
        // for repeats. C and POSIX mean untranslated text.
        for (const QString& name : { base + modifier, base, lang + modifier, lang })
            if (!name.isEmpty() && name != QStringLiteral("C") && name != QStringLiteral("POSIX") && !names.contains(name))
                names << name;
    }
    return names;
}

}

std::optional<QString> DesktopEntryFile::locate(const QString& desktopId)
{
    if (desktopId.isEmpty() || desktopId.contains(u'/'))
        return std::nullopt;
    const QStringList relative = relativePaths(desktopId);
    // Folders form the outer loop, so an entry under any spelling in an earlier folder hides the
    // plain name in a later one.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        for (const QString& path : relative) {
            const QString file = folder + QStringLiteral("/applications/") + path;
            if (QFile::exists(file))
                return file;
        }
    return std::nullopt;
}

std::optional<DesktopEntryFile> DesktopEntryFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    DesktopEntryFile entry;
    // Until the group's header is met, only blank lines and comments are accepted; any other line
    // rejects the file.
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (inEntry)
                break; // the entry's group is over
            if (line != QStringLiteral("[Desktop Entry]"))
                return std::nullopt;
            inEntry = true;
            continue;
        }
        if (!inEntry)
            return std::nullopt;
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines without an equals sign or with nothing before it. Only the first sign
        // divides, so a value may contain more of them.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!entry.m_values.contains(key)) // the first of repeated keys holds
            entry.m_values.insert(key, unescaped(QStringView(line).mid(equals + 1).trimmed()));
    }
    if (!inEntry)
        return std::nullopt;
    return entry;
}

std::optional<QString> DesktopEntryFile::value(const QString& key) const
{
    const auto found = m_values.constFind(key);
    return found == m_values.constEnd() ? std::nullopt : std::optional(*found);
}

std::optional<QString> DesktopEntryFile::localized(const QString& key) const
{
    for (const QString& language : languageNames())
        if (std::optional<QString> translated = value(key + u'[' + language + u']'))
            return translated;
    return value(key);
}

bool DesktopEntryFile::isTrue(const QString& key) const
{
    const std::optional<QString> text = value(key);
    // A missing key compares unequal to both texts and so counts as false.
    return text == QStringLiteral("true") || text == QStringLiteral("1");
}

QString DesktopEntryFile::program(const QString& exec)
{
    QString word;
    // Null while outside quotes, otherwise the character that closes the current ones. Spaces
    // inside quotes belong to the word: `"/opt/My App/run" %U` gives `/opt/My App/run`.
    QChar quote;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quote.isNull() && c.isSpace()) {
            if (!word.isEmpty())
                break;
            continue;
        }
        if (quote.isNull() && (c == u'"' || c == u'\'')) {
            quote = c;
            continue;
        }
        if (c == quote) {
            quote = QChar();
            continue;
        }
        // Between single quotes a backslash is an ordinary character. Elsewhere this is a second
        // round of unescaping for a value that came from `read`: `\\$` in the file is `\$` in the
        // table and `$` here.
        if (c == u'\\' && quote != u'\'' && i + 1 < exec.size()) {
            word += exec[++i];
            continue;
        }
        word += c;
    }
    return word;
}

}
