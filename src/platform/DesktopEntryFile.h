#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace pixoranda {

// The main group of a desktop entry file ([Desktop Entry]), read as the XDG desktop entry format
// lays it out: the group must come first, values have their escapes (\s, \n, \t, \r, \\) undone,
// and a key may have translations (Name[de]).
class DesktopEntryFile final {
public:
    // The file of an entry id in the XDG data folders ($XDG_DATA_HOME, then $XDG_DATA_DIRS, the
    // first that has it), under applications/; a dash of the id may stand for a subfolder
    // ("kde-okular.desktop" is also applications/kde/okular.desktop).
    static std::optional<QString> locate(const QString& desktopId);
    // Nothing when the file cannot be read or does not begin with the entry's group.
    static std::optional<DesktopEntryFile> read(const QString& path);

    std::optional<QString> value(const QString& key) const;
    // The translation for the user's languages ($LANGUAGE, else the locale of $LC_ALL, $LC_MESSAGES
    // or $LANG), else the untranslated value.
    std::optional<QString> localized(const QString& key) const;
    bool isTrue(const QString& key) const;

    // The program an Exec line starts: its first word, quotes and backslashes undone.
    static QString program(const QString& exec);

private:
    QHash<QString, QString> m_values;
};

}
