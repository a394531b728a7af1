/*
 * Checks how font families, their faces and weight names are looked up, and how a requested weight
 * is mapped to one a family offers. Some tests query the real font database and so need Inter and
 * DejaVu Sans installed; others pass hand-made member lists to the same selection rules to reach
 * cases those fonts lack. The faces of a family are reduced to a list of upright names, and a
 * request is resolved against that list. The system font goes by a placeholder name that follows
 * the fixed weight table instead of a family's faces.
 */
#include "model/FontCatalog.h"

#include <QFontInfo>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

namespace {

const QString dejaVu = QStringLiteral("DejaVu Sans");

QStringList names(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* n : list)
        out.append(QString::fromLatin1(n));
    return out;
}

}

// The running css value forces the rows to be exactly 100, 200 and so on up to 900. Ultralight is
// 100 and Thin 200 here, while CSS calls 100 Thin, so the order must not be rearranged to match
// the CSS names.
TEST(FontWeightTable, NineNamesLightestFirst)
{
    QStringList tableNames;
    int css = 0;
    for (const FontWeightRow& row : fontWeightTable()) {
        tableNames.append(row.name);
        EXPECT_EQ(row.css, css + 100);
        EXPECT_EQ(int(row.weight), row.css) << row.name.toStdString(); // Qt's scale is the CSS one
        css = row.css;
    }
    EXPECT_EQ(tableNames, names({ "Ultralight", "Thin", "Light", "Regular", "Medium", "Semibold", "Bold", "Heavy", "Black" }));
    EXPECT_EQ(tableWeight(QStringLiteral("Bold")), QFont::Bold);
    // Lookup is case-sensitive, and an unknown name gives nullopt instead of a default weight.
    EXPECT_FALSE(tableWeight(QStringLiteral("bold")).has_value());
    EXPECT_EQ(fontWeightNames(systemFontName), tableNames);
}

TEST(FontCatalog, SystemFontIsInterWhenInstalled)
{
    ASSERT_TRUE(availableFontFamilies().contains(QStringLiteral("Inter")));
    EXPECT_EQ(systemFontFamily(), QStringLiteral("Inter"));
    // QFontInfo reports the font that was really matched. Asking the QFont itself would only
    // return the requested family, even if another had been substituted.
    EXPECT_EQ(QFontInfo(systemFont(15, QFont::Bold)).family(), QStringLiteral("Inter"));
}

TEST(FontCatalog, AvailableFamiliesAreInstalledAndVisible)
{
    const QStringList families = availableFontFamilies();
    EXPECT_TRUE(families.contains(dejaVu));
    EXPECT_FALSE(families.contains(systemFontName));
    for (const QString& family : families)
        EXPECT_FALSE(family.startsWith(u'.')) << family.toStdString();
}

TEST(FontCatalog, MembersOfAnInstalledFamily)
{
    const std::vector<FontMember> members = fontFamilyMembers(dejaVu);
    const auto find = [&](const char* style) {
        return std::find_if(members.begin(), members.end(), [&](const FontMember& m) { return m.styleName == QLatin1String(style); });
    };
    // The assertion has to stop the test here, because the next lines dereference the iterator.
    ASSERT_NE(find("Bold"), members.end());
    EXPECT_EQ(find("Bold")->weight, 700);
    EXPECT_FALSE(find("Bold")->italic);
    ASSERT_NE(find("Oblique"), members.end());
    EXPECT_TRUE(find("Oblique")->italic); // oblique faces count as italic
    EXPECT_EQ(find("ExtraLight")->weight, 200);
    // An unknown family gives an empty list, not the faces of a substitute font.
    EXPECT_TRUE(fontFamilyMembers(QStringLiteral("No Such Family 42")).empty());
}

TEST(FontCatalog, WeightNamesOfDejaVuSans)
{
    const QStringList offered = fontWeightNames(dejaVu);
    ASSERT_FALSE(offered.isEmpty());
    // Names come in order of weight, lightest first, and ExtraLight is 200. Width variants such as
    // Condensed remain in the list, while slanted faces are left out because upright ones exist.
    EXPECT_EQ(offered.front(), QStringLiteral("ExtraLight"));
    for (const char* name : { "Book", "Bold", "Condensed", "Condensed Bold" })
        EXPECT_TRUE(offered.contains(QLatin1String(name))) << name;
    for (const char* name : { "Oblique", "Bold Oblique" })
        EXPECT_FALSE(offered.contains(QLatin1String(name))) << name;
    EXPECT_LT(offered.indexOf(QStringLiteral("Book")), offered.indexOf(QStringLiteral("Bold")));
    EXPECT_TRUE(fontWeightNames(QStringLiteral("No Such Family 42")).isEmpty());
}

TEST(FontCatalog, WeightNamesOfMembers)
{
    struct Case { std::vector<FontMember> members; QStringList expected; };
    for (const auto& [members, expected] : std::initializer_list<Case> {
             { { { "Bold", 700, false }, { "Light", 300, false }, { "Light Italic", 300, true } }, names({ "Light", "Bold" }) },
             // only italic faces: all of them are offered
             { { { "Bold Italic", 700, true }, { "Italic", 400, true } }, names({ "Italic", "Bold Italic" }) },
             // equal weights keep the database order; repeated and empty names are skipped
             { { { "Roman", 400, false }, { "Book", 400, false }, { "Roman", 400, false }, { "", 500, false } },
                 names({ "Roman", "Book" }) },
             { {}, {} },
         })
        EXPECT_EQ(weightNamesOf(members), expected);
}

TEST(FontCatalog, MemberChoice)
{
    // An italic face is returned when it is the only one with that name, but an upright one is
    // preferred even if it comes later in the list.
    const std::vector<FontMember> boldOnlyItalic { { "Regular", 400, false }, { "Bold", 700, true } };
    EXPECT_EQ(memberNamed(boldOnlyItalic, QStringLiteral("Bold")), (FontMember { "Bold", 700, true }));
    const std::vector<FontMember> both { { "Bold", 700, true }, { "Bold", 700, false } };
    EXPECT_EQ(memberNamed(both, QStringLiteral("Bold")), (FontMember { "Bold", 700, false }));
    EXPECT_FALSE(memberNamed(both, QStringLiteral("bold")).has_value());

    const std::vector<FontMember> members { { "Condensed Bold Oblique", 700, true }, { "Bold", 700, false },
        { "Bold Oblique", 700, true }, { "Oblique", 400, true } };
    // The partner must have the same weight, and a related name beats list order: Bold takes Bold
    // Oblique although Condensed Bold Oblique comes first. Heavy is related to neither, so it gets
    // the first italic face of weight 700. No italic face has weight 300, so Light has no partner.
    // The face passed in need not be in the list.
    EXPECT_EQ(italicPartner(members, members[1])->styleName, QStringLiteral("Bold Oblique"));
    EXPECT_EQ(italicPartner(members, { "Book", 400, false })->styleName, QStringLiteral("Oblique"));
    EXPECT_EQ(italicPartner(members, { "Wide Bold", 700, false })->styleName, QStringLiteral("Bold Oblique"));
    EXPECT_EQ(italicPartner(members, { "Heavy", 700, false })->styleName, QStringLiteral("Condensed Bold Oblique"));
    EXPECT_FALSE(italicPartner(members, { "Light", 300, false }).has_value());
}

TEST(FontCatalog, ResolvesWeightNames)
{
    struct Case { const char* request; QStringList offered; const char* expected; };
    // A name that is offered is used as it is; otherwise a near weight stands in, so Black falls
    // to Bold and Thin rises to Regular. The result is spelled as the family spells it, SemiBold
    // and not Semibold. With nothing offered the request comes back unchanged.
    for (const auto& [request, offered, expected] : std::initializer_list<Case> {
             { "Black", names({ "Regular", "Bold" }), "Bold" },
             { "Thin", names({ "Regular", "Bold" }), "Regular" },
             { "Light", names({ "Bold" }), "Bold" },
             { "Bold", names({ "Regular", "Bold" }), "Bold" },
             { "Heavy", names({ "Light", "SemiBold" }), "SemiBold" },
             { "Medium", names({ "Light", "Book", "Medium" }), "Medium" },
             { "Regular", names({ "Light", "Roman", "Book" }), "Roman" },
             { "Anything", {}, "Anything" },
         })
        EXPECT_EQ(resolveFontWeight(QString::fromLatin1(request), offered).toStdString(), expected) << request;

    EXPECT_EQ(resolveFontWeight(QStringLiteral("Semibold"), dejaVu), QStringLiteral("Bold"));
    EXPECT_EQ(resolveFontWeight(QStringLiteral("Regular"), dejaVu), QStringLiteral("Book"));
    // Thin goes to Book even though this family also has an ExtraLight face of weight 200, so
    // resolving by the faces' numeric weights would change this result.
    EXPECT_EQ(resolveFontWeight(QStringLiteral("Thin"), dejaVu), QStringLiteral("Book"));
    EXPECT_EQ(resolveFontWeight(QStringLiteral("Heavy"), QStringLiteral("No Such Family 42")), QStringLiteral("Heavy"));
    EXPECT_EQ(resolveFontWeight(QStringLiteral("Book"), systemFontName), QStringLiteral("Regular"));
}
