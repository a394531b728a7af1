#pragma once
// The fonts text marks can use: the installed families and their styles as the font database lists
// them, the nine weight names of the system interface font, and the rules that pick a style of a
// family for a weight name. A style stores its family and weight by name; these functions turn names
// into what is installed, so a stored name that is not installed still draws (in a fallback).
//
// The family "SF Pro" is the system interface font wherever it appears: it is never looked up among
// the installed families. It draws as Inter when Inter is installed, else as the desktop's general
// font, and its weights come from `fontWeightTable`.
#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

namespace pixoranda {

inline const QString systemFontName = QStringLiteral("SF Pro");

struct FontWeightRow {
    QString name;
    QFont::Weight weight;
    int css;
};

// "Ultralight" (100) … "Black" (900), lightest first; lookups by name are exact and case-sensitive.
std::span<const FontWeightRow> fontWeightTable();
std::optional<QFont::Weight> tableWeight(const QString& name);

// The family that stands for "SF Pro" on this system.
QString systemFontFamily();
// The system interface font at a point size and weight.
QFont systemFont(double pointSize, QFont::Weight weight);

// One installed style of a family, in the font database's order.
struct FontMember {
    QString styleName;
    int weight = QFont::Normal; // Qt's 1–1000 scale
    bool italic = false;        // italic or oblique
    friend bool operator==(const FontMember&, const FontMember&) = default;
};

// The members of an installed family; none when the family is not installed.
std::vector<FontMember> fontFamilyMembers(const QString& family);

// The member a weight name picks: the first upright member with that style name, else the first
// member with it, italic or not.
std::optional<FontMember> memberNamed(std::span<const FontMember> members, const QString& styleName);
// The italic face to use with a chosen member: an italic member of the same weight, preferring one
// whose name adds only "Italic" or "Oblique" to the chosen name (so "Bold" pairs with "Bold Oblique",
// not with the "Condensed Bold Oblique" a database may list first).
std::optional<FontMember> italicPartner(std::span<const FontMember> members, const FontMember& chosen);

// The installed family names in the font database's order, without hidden ones (a leading ".").
// "SF Pro" is not among them; font menus add it themselves.
QStringList availableFontFamilies();

// The weight names a family offers: the table names for "SF Pro"; otherwise its upright styles (all
// styles when none is upright) from light to heavy, each name once. Empty for an unknown family.
QStringList fontWeightNames(const QString& family);
QStringList weightNamesOf(std::span<const FontMember> members);

// The weight name to use when `requested` is asked of a family: the request itself when the family
// offers it, else the nearest usual name it offers (bold-like requests stay bold-like), else its
// lightest name, else the request unchanged (a family that is not installed).
QString resolveFontWeight(const QString& requested, const QString& family);
QString resolveFontWeight(const QString& requested, const QStringList& offered);

}
