/*
 * Looks up installed fonts through QFontDatabase and fits a weight name to what a family offers.
 * For an installed family, fontFamilyMembers lists the styles, weightNamesOf turns them into
 * sorted names, and resolveFontWeight chooses among these. The system font name skips the database
 * and takes its names from the fixed table. memberNamed and italicPartner work on a list the
 * caller already holds and query nothing themselves.
 */
#include "model/FontCatalog.h"

#include <QFontDatabase>
#include <algorithm>

namespace pixoranda {

namespace {

const QStringList boldLikeRequests { QStringLiteral("Bold"), QStringLiteral("Semibold"), QStringLiteral("SemiBold"),
    QStringLiteral("Heavy"), QStringLiteral("Black") };
// Tried in this order. Names are compared exactly, hence both spellings of Semibold. Black is a
// bold-like request but no candidate, so a family without it gives Bold first.
const QStringList boldCandidates { QStringLiteral("Bold"), QStringLiteral("Semibold"), QStringLiteral("SemiBold"),
    QStringLiteral("Heavy") };
const QStringList otherCandidates { QStringLiteral("Regular"), QStringLiteral("Roman"), QStringLiteral("Book"),
    QStringLiteral("Medium") };

}

// The rows are static, so the returned span stays valid. Ultralight stands before Thin here and
// takes QFont::Thin, which keeps the weights rising from row to row.
std::span<const FontWeightRow> fontWeightTable()
{
    // Built on first use; function-local statics are initialised once even when several threads
    // reach them together.
    static const FontWeightRow rows[] = {
        { QStringLiteral("Ultralight"), QFont::Thin, 100 },
        { QStringLiteral("Thin"), QFont::ExtraLight, 200 },
        { QStringLiteral("Light"), QFont::Light, 300 },
        { QStringLiteral("Regular"), QFont::Normal, 400 },
        { QStringLiteral("Medium"), QFont::Medium, 500 },
        { QStringLiteral("Semibold"), QFont::DemiBold, 600 },
        { QStringLiteral("Bold"), QFont::Bold, 700 },
        { QStringLiteral("Heavy"), QFont::ExtraBold, 800 },
        { QStringLiteral("Black"), QFont::Black, 900 },
    };
    return rows;
}

std::optional<QFont::Weight> tableWeight(const QString& name)
{
    for (const FontWeightRow& row : fontWeightTable())
        if (row.name == name)
            return row.weight;
    return std::nullopt;
}

QString systemFontFamily()
{
    // Chosen once, on the first call, and kept: a font installed later is not noticed until the
    // next start. The font database needs the application object, so the first call has to come
    // after that is created.
    static const QString family = [] {
        const QString inter = QStringLiteral("Inter");
        if (QFontDatabase::hasFamily(inter))
            return inter;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont systemFont(double pointSize, QFont::Weight weight)
{
    QFont font(systemFontFamily());
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

std::vector<FontMember> fontFamilyMembers(const QString& family)
{
    std::vector<FontMember> members;
    if (family.isEmpty() || !QFontDatabase::hasFamily(family))
        return members;
    for (const QString& style : QFontDatabase::styles(family)) {
        // The database's italic flag leaves out oblique faces; the font it makes for the style does not.
        const QFont font = QFontDatabase::font(family, style, 12);
        const bool italic = QFontDatabase::italic(family, style) || font.style() != QFont::StyleNormal;
        const int weight = QFontDatabase::weight(family, style);
        // A negative weight means the database has none for this style; Normal stands in, so that
        // sorting and italic pairing still have a usable number.
        members.push_back({ style, weight < 0 ? int(QFont::Normal) : weight, italic });
    }
    return members;
}

std::optional<FontMember> memberNamed(std::span<const FontMember> members, const QString& styleName)
{
    for (const FontMember& m : members)
        if (m.styleName == styleName && !m.italic)
            return m;
    for (const FontMember& m : members)
        if (m.styleName == styleName)
            return m;
    return std::nullopt;
}

std::optional<FontMember> italicPartner(std::span<const FontMember> members, const FontMember& chosen)
{
    const QStringList chosenWords = chosen.styleName.split(u' ', Qt::SkipEmptyParts);
    // Checks one direction only: the member may lack words of the chosen name but may not bring
    // new ones. So "Italic" pairs with "Regular", while "Condensed Italic" does not pass.
    const auto addsOnlySlant = [&](const FontMember& m) {
        for (const QString& word : m.styleName.split(u' ', Qt::SkipEmptyParts))
            if (!chosenWords.contains(word) && word != QLatin1String("Italic") && word != QLatin1String("Oblique"))
                return false;
        return true;
    };
    std::optional<FontMember> first;
    for (const FontMember& m : members) {
        if (!m.italic || m.weight != chosen.weight)
            continue;
        if (addsOnlySlant(m))
            return m;
        // Remembered in case no name passes the test; without any italic of this weight the result
        // stays empty.
        if (!first)
            first = m;
    }
    return first;
}

QStringList availableFontFamilies()
{
    QStringList families = QFontDatabase::families();
    families.removeIf([](const QString& name) { return name.startsWith(u'.'); });
    return families;
}

QStringList weightNamesOf(std::span<const FontMember> members)
{
    std::vector<FontMember> chosen;
    std::copy_if(members.begin(), members.end(), std::back_inserter(chosen), [](const FontMember& m) { return !m.italic; });
    if (chosen.empty())
        chosen.assign(members.begin(), members.end());
    // A stable sort keeps styles of equal weight in the database's order, so the list does not
    // change between calls. When a name occurs twice, the loop below keeps its lightest place.
    std::stable_sort(chosen.begin(), chosen.end(), [](const FontMember& a, const FontMember& b) { return a.weight < b.weight; });
    QStringList names;
    for (const FontMember& m : chosen)
        if (!m.styleName.isEmpty() && !names.contains(m.styleName))
            names.append(m.styleName);
    return names;
}

QStringList fontWeightNames(const QString& family)
{
    // Must come before the database lookup, since this name stands for another family and its
    // weights are those of the table.
    if (family == systemFontName) {
        QStringList names;
        for (const FontWeightRow& row : fontWeightTable())
            names.append(row.name);
        return names;
    }
    return weightNamesOf(fontFamilyMembers(family));
}

// Given "Light" and "Bold", a request for "Black" becomes "Bold". A request for "Thin" finds none
// of the regular names and takes the first entry, "Light".
QString resolveFontWeight(const QString& requested, const QStringList& offered)
{
    if (offered.contains(requested))
        return requested;
    const QStringList& candidates = boldLikeRequests.contains(requested) ? boldCandidates : otherCandidates;
    for (const QString& candidate : candidates)
        if (offered.contains(candidate))
            return candidate;
    // The first entry is the lightest only if the list is sorted as weightNamesOf does it; a
    // caller with its own list has to keep that order.
    if (!offered.isEmpty())
        return offered.front();
    return requested;
}

QString resolveFontWeight(const QString& requested, const QString& family)
{
    return resolveFontWeight(requested, fontWeightNames(family));
}

}
