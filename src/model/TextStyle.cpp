/*
 * Resolves a text style held as plain names and numbers into a Qt font, and moves that style to
 * and from JSON and the preferences. font() takes one of two routes: the system font name goes
 * straight to a table weight, while other families are matched against their installed members in
 * familyFont(). Both routes end in sized(), so size limits and hinting are the same on either.
 * fontWeight() follows the same split, and cssWeight(), isBold() and togglingBold() build on its
 * answer.
 */
#include "model/TextStyle.h"

#include "model/FontCatalog.h"
#include "model/QtConversions.h"
#include "model/StoredPreference.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHashFunctions>
#include <cmath>
#include <cstdlib>

namespace pixoranda {

namespace {

const QString preferenceKey = QStringLiteral("textStyle");

constexpr std::pair<TextStyle::Alignment, std::string_view> alignmentRawValues[] = {
    { TextStyle::Alignment::left, "left" },
    { TextStyle::Alignment::center, "center" },
    { TextStyle::Alignment::right, "right" },
};

// Just below semibold, so a semibold face read back with rounding noise still counts as bold.
constexpr double boldThreshold = QFont::DemiBold - 10;

// Stored sizes are not checked; a font is only ever asked for a size Qt can draw.
double drawableSize(double points)
{
    // NaN fails both comparisons in std::clamp and would pass through it, so it is replaced first.
    // Zero and negative sizes become 1, infinity becomes 4000.
    if (std::isnan(points))
        return 15;
    return std::clamp(points, 1.0, 4000.0);
}

QFont sized(QFont font, double points)
{
    font.setPointSizeF(drawableSize(points));
    // Unhinted outlines and advances scale exactly, so a text measured at one scale lines up with
    // the same text drawn at another.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont memberFont(const QString& family, const FontMember& member)
{
    // The 12 is provisional: familyFont() passes the result through sized(), which sets the real
    // size.
    return QFontDatabase::font(family, member.styleName, 12);
}

QFont italicised(QFont font)
{
    // A style name pins the face; without it Qt matches the italic of the same weight, or slants
    // the upright face when the family has none.
    font.setStyleName(QString());
    font.setItalic(true);
    return font;
}

// Tries, in order: the italic partner of the chosen member, the chosen member itself, the family
// at normal weight when memberNamed() finds no match, and the bold system font when the family has
// no members. In the last three cases an italic style goes through italicised().
QFont familyFont(const TextStyle& style, double points)
{
    const std::vector<FontMember> members = fontFamilyMembers(style.family);
    const std::optional<FontMember> chosen = memberNamed(members, style.weight);
    // A real italic face returns early, since italicised() would clear the style name that pins
    // it.
    if (style.italic && chosen)
        if (const std::optional<FontMember> partner = italicPartner(members, *chosen))
            return sized(memberFont(style.family, *partner), points);

    QFont font;
    if (chosen) {
        font = memberFont(style.family, *chosen);
    } else if (!members.empty()) {
        font = QFont(style.family);
        font.setWeight(QFont::Normal);
    } else {
        font = systemFont(12, QFont::Bold);
    }
    return sized(style.italic ? italicised(font) : font, points);
}

}

const EnumNames<TextStyle::Alignment> TextStyle::alignmentNames = alignmentRawValues;

TextStyle TextStyle::load(Preferences& preferences) { return loadStoredPreference<TextStyle>(preferences, preferenceKey); }

TextStyle TextStyle::load() { return load(Preferences::shared()); }

void TextStyle::save(Preferences& preferences) const { saveStoredPreference(preferences, preferenceKey, *this); }

void TextStyle::save() const { save(Preferences::shared()); }

QFont TextStyle::font(double scale) const
{
    const double points = size * scale;
    if (family == systemFontName) {
        // An unknown weight name becomes bold here and in fontWeight(); the two fallbacks must
        // stay equal, or the reported weight would differ from the drawn one.
        QFont font = sized(systemFont(12, tableWeight(weight).value_or(QFont::Bold)), points);
        if (italic)
            font.setItalic(true);
        return font;
    }
    return familyFont(*this, points);
}

TextAttributes TextStyle::attributes(const Color& color, double scale) const
{
    // font() leaves these two flags out, so a caller taking the font straight from it gets neither
    // line.
    QFont f = font(scale);
    f.setUnderline(underline);
    f.setStrikeOut(strikethrough);
    return { f, toQt(color), qtAlignment(alignment) };
}

double TextStyle::fontWeight() const
{
    if (family == systemFontName)
        return tableWeight(weight).value_or(QFont::Bold);
    // QFontInfo describes the face Qt matched, not the one requested, so a fallback font reports
    // its own weight.
    return QFontInfo(font()).weight();
}

int TextStyle::cssWeight() const
{
    const double w = fontWeight();
    int best = 0;
    double bestDistance = std::abs(double(fontWeightTable()[0].weight) - w);
    for (size_t row = 1; row < fontWeightTable().size(); ++row) {
        const double distance = std::abs(double(fontWeightTable()[row].weight) - w);
        if (distance < bestDistance) {
            best = int(row);
            bestDistance = distance;
        }
    }
    // The result comes from the row's position, not its weight: row 3 gives (3 + 1) * 100 = 400.
    // The table must therefore run from light to heavy.
    return (best + 1) * 100;
}

bool TextStyle::isBold() const { return fontWeight() >= boldThreshold; }

TextStyle TextStyle::togglingBold() const
{
    TextStyle copy = *this;
    // The resolved weight decides the direction, not the stored name. The old weight name is
    // overwritten, so toggling twice does not remember it.
    copy.weight = resolveFontWeight(isBold() ? QStringLiteral("Regular") : QStringLiteral("Bold"), family);
    return copy;
}

Qt::Alignment qtAlignment(TextStyle::Alignment alignment)
{
    switch (alignment) {
    case TextStyle::Alignment::left:
        // Without AlignAbsolute, Qt swaps left and right in right-to-left layouts.
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextStyle::Alignment::center:
        return Qt::AlignHCenter;
    case TextStyle::Alignment::right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    }
    return Qt::AlignLeft | Qt::AlignAbsolute;
}

void to_json(Json& j, const TextStyle& style)
{
    j = Json {
        { "family", style.family.toStdString() },
        { "weight", style.weight.toStdString() },
        { "size", style.size },
        { "italic", style.italic },
        { "underline", style.underline },
        { "strikethrough", style.strikethrough },
        { "alignment", std::string(enumName(TextStyle::alignmentNames, style.alignment)) },
    };
    putOptional(j, "colorHex", style.colorHex);
}

void from_json(const Json& j, TextStyle& style)
{
    // Filled aside and moved over at the end, so a field that fails to read leaves the caller's
    // style unchanged.
    TextStyle read;
    read.family = requiredField<QString>(j, "family");
    read.weight = requiredField<QString>(j, "weight");
    read.size = requiredField<double>(j, "size");
    read.italic = requiredField<bool>(j, "italic");
    read.underline = requiredField<bool>(j, "underline");
    read.strikethrough = requiredField<bool>(j, "strikethrough");
    read.alignment = enumFromJson(TextStyle::alignmentNames, requiredField<Json>(j, "alignment"), "alignment");
    read.colorHex = optionalField<QString>(j, "colorHex");
    style = std::move(read);
}

size_t qHash(const TextStyle& style, size_t seed) noexcept
{
    // has_value() is hashed too, because equality tells a missing colour from an empty string and
    // value_or() alone would not.
    return qHashMulti(seed, style.family, style.weight, style.size, style.italic, style.underline, style.strikethrough,
        int(style.alignment), style.colorHex.has_value(), style.colorHex.value_or(QString()));
}

}
