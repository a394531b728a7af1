#include "model/TextStyle.h"

#include "model/FontCatalog.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QFontInfo>
#include <QUuid>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>

using namespace pixoranda;

namespace {

const QString dejaVu = QStringLiteral("DejaVu Sans");

TextStyle styleOf(const QString& family, const QString& weight, bool italic = false)
{
    TextStyle style;
    style.family = family;
    style.weight = weight;
    style.italic = italic;
    return style;
}

const char* validJson = R"({"family": "Inter", "weight": "Medium", "size": 22.5, "italic": true, "underline": false,
    "strikethrough": true, "alignment": "center", "colorHex": "#FF0000"})";

Json withKey(const char* key, Json value)
{
    Json j = Json::parse(validJson);
    j[key] = std::move(value);
    return j;
}

Json withoutKey(const char* key)
{
    Json j = Json::parse(validJson);
    j.erase(key);
    return j;
}

}

TEST(TextStyle, DefaultsAndTheirJson)
{
    const TextStyle style;
    EXPECT_EQ(style.family, QStringLiteral("SF Pro"));
    EXPECT_EQ(style.weight, QStringLiteral("Bold"));
    EXPECT_EQ(style.size, 15);
    EXPECT_FALSE(style.italic || style.underline || style.strikethrough);
    EXPECT_EQ(style.alignment, TextStyle::Alignment::left);
    EXPECT_FALSE(style.colorHex.has_value());
    EXPECT_EQ(Json(style), Json::parse(R"({"family": "SF Pro", "weight": "Bold", "size": 15.0, "italic": false,
        "underline": false, "strikethrough": false, "alignment": "left"})"));
}

TEST(TextStyle, JsonRoundTripsEveryField)
{
    const TextStyle read = Json::parse(validJson).get<TextStyle>();
    EXPECT_EQ(read.family, QStringLiteral("Inter"));
    EXPECT_EQ(read.weight, QStringLiteral("Medium"));
    EXPECT_EQ(read.size, 22.5);
    EXPECT_TRUE(read.italic);
    EXPECT_FALSE(read.underline);
    EXPECT_TRUE(read.strikethrough);
    EXPECT_EQ(read.alignment, TextStyle::Alignment::center);
    EXPECT_EQ(read.colorHex, QStringLiteral("#FF0000"));
    EXPECT_EQ(Json(read).get<TextStyle>(), read);
}

TEST(TextStyle, JsonReadingIsStrict)
{
    struct Case { const char* what; Json json; bool reads; };
    for (const auto& [what, json, reads] : std::initializer_list<Case> {
             { "size missing", withoutKey("size"), false },
             { "family missing", withoutKey("family"), false },
             { "weight missing", withoutKey("weight"), false },
             { "italic missing", withoutKey("italic"), false },
             { "underline missing", withoutKey("underline"), false },
             { "strikethrough missing", withoutKey("strikethrough"), false },
             { "alignment missing", withoutKey("alignment"), false },
             { "family null", withKey("family", nullptr), false },
             { "size as text", withKey("size", "15"), false },
             { "italic as number", withKey("italic", 1), false },
             { "family as number", withKey("family", 3), false },
             { "alignment unknown", withKey("alignment", "centre"), false },
             { "alignment in capitals", withKey("alignment", "Center"), false },
             { "alignment as number", withKey("alignment", 1), false },
             { "colorHex as number", withKey("colorHex", 5), false },
             { "colorHex missing", withoutKey("colorHex"), true },
             { "colorHex null", withKey("colorHex", nullptr), true },
             { "size integral", withKey("size", 15), true },
             { "extra key", withKey("kerning", 2), true },
             { "not an object", Json::array({ 1, 2 }), false },
         }) {
        if (reads)
            EXPECT_NO_THROW(json.get<TextStyle>()) << what;
        else
            EXPECT_THROW(json.get<TextStyle>(), JsonError) << what;
    }
    EXPECT_FALSE(withoutKey("colorHex").get<TextStyle>().colorHex.has_value());
    EXPECT_FALSE(withKey("colorHex", nullptr).get<TextStyle>().colorHex.has_value());
}

TEST(TextStyle, PreferenceFallsBackToTheDefault)
{
    Preferences preferences(test::temporaryHome() + "/text-style-" + QUuid::createUuid().toString(QUuid::Id128) + ".conf");
    EXPECT_EQ(TextStyle::load(preferences), TextStyle());

    preferences.setJson(QStringLiteral("textStyle"), withoutKey("size"));
    EXPECT_EQ(TextStyle::load(preferences), TextStyle());
    preferences.setJson(QStringLiteral("textStyle"), withKey("alignment", "justified"));
    EXPECT_EQ(TextStyle::load(preferences), TextStyle());
    preferences.setString(QStringLiteral("textStyle"), QStringLiteral("{not json"));
    EXPECT_EQ(TextStyle::load(preferences), TextStyle());

    TextStyle chosen = styleOf(dejaVu, QStringLiteral("Book"), true);
    chosen.colorHex = QStringLiteral("#00FF00");
    chosen.save(preferences);
    EXPECT_EQ(TextStyle::load(preferences), chosen);
}

TEST(TextStyle, SavingAStyleThatCannotBeEncodedKeepsTheStoredOne)
{
    Preferences preferences(test::temporaryHome() + "/text-style-" + QUuid::createUuid().toString(QUuid::Id128) + ".conf");
    const TextStyle stored = styleOf(dejaVu, QStringLiteral("Bold"));
    stored.save(preferences);
    for (const double size : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity() }) {
        TextStyle unencodable;
        unencodable.size = size;
        unencodable.save(preferences);
        EXPECT_EQ(TextStyle::load(preferences), stored) << size;
    }
}

TEST(TextStyle, SystemFamilyUsesTheWeightTable)
{
    struct Case { const char* weight; QFont::Weight expected; };
    for (const auto& [weight, expected] : std::initializer_list<Case> {
             { "Ultralight", QFont::Thin }, { "Thin", QFont::ExtraLight }, { "Regular", QFont::Normal },
             { "Semibold", QFont::DemiBold }, { "Black", QFont::Black },
             { "Book", QFont::Bold }, { "bold", QFont::Bold }, // misses, including case, are bold
         }) {
        const QFont font = styleOf(systemFontName, QString::fromLatin1(weight)).font();
        EXPECT_EQ(font.family(), QStringLiteral("Inter")) << weight;
        EXPECT_EQ(font.weight(), expected) << weight;
    }
    TextStyle style;
    style.italic = true;
    const QFont font = style.font(2);
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 30);
    EXPECT_TRUE(QFontInfo(font).italic());
}

TEST(TextStyle, OtherFamiliesResolveThroughTheirStyles)
{
    struct Case { QString family; const char* weight; bool italic; const char* face; int qtWeight; };
    for (const auto& [family, weight, italic, face, qtWeight] : std::initializer_list<Case> {
             { dejaVu, "Book", false, "Book", 400 },
             { dejaVu, "Bold", false, "Bold", 700 },
             { dejaVu, "ExtraLight", false, "ExtraLight", 200 },
             { dejaVu, "Bold", true, "Bold Oblique", 700 },
             { dejaVu, "Book", true, "Oblique", 400 },
             { dejaVu, "Heavy", false, "Book", 400 },      // not a style of the family: its plain face
             { QStringLiteral("sf pro"), "Light", false, "Bold", 700 }, // not the system name: not installed
         }) {
        const QFontInfo info(styleOf(family, QString::fromLatin1(weight), italic).font());
        EXPECT_EQ(info.styleName().toStdString(), face) << family.toStdString() << " " << weight << " " << italic;
        EXPECT_EQ(info.weight(), qtWeight) << family.toStdString() << " " << weight;
    }
    EXPECT_EQ(QFontInfo(styleOf(QStringLiteral("sf pro"), "Light").font()).family(), QStringLiteral("Inter"));
}

TEST(TextStyle, AttributesCarryFlagsColourAndAlignment)
{
    const TextStyle style { .underline = true, .strikethrough = true, .alignment = TextStyle::Alignment::right,
        .colorHex = QStringLiteral("#00FF00") };
    const TextAttributes attributes = style.attributes(Color { 1, 0, 0 }, 3);
    EXPECT_TRUE(attributes.font.underline());
    EXPECT_TRUE(attributes.font.strikeOut());
    EXPECT_DOUBLE_EQ(attributes.font.pointSizeF(), 45);
    EXPECT_EQ(attributes.color, QColor(255, 0, 0)); // the caller's colour, not the style's
    EXPECT_TRUE(attributes.alignment & Qt::AlignRight);
    EXPECT_FALSE(TextStyle().attributes({}).font.underline());
}

TEST(TextStyle, CssWeightIsTheNearestTableRow)
{
    struct Case { QString family; const char* weight; int css; };
    for (const auto& [family, weight, css] : std::initializer_list<Case> {
             { systemFontName, "Bold", 700 }, { systemFontName, "Ultralight", 100 }, { systemFontName, "Thin", 200 },
             { systemFontName, "Medium", 500 }, { systemFontName, "Nonsense", 700 },
             { dejaVu, "Book", 400 }, { dejaVu, "ExtraLight", 200 }, { dejaVu, "Condensed Bold", 700 },
         })
        EXPECT_EQ(styleOf(family, QString::fromLatin1(weight)).cssWeight(), css) << family.toStdString() << " " << weight;
}

TEST(TextStyle, TogglingBold)
{
    struct Case { QString family; const char* from; const char* to; };
    for (const auto& [family, from, to] : std::initializer_list<Case> {
             { systemFontName, "Semibold", "Regular" }, { systemFontName, "Medium", "Bold" },
             { systemFontName, "Black", "Regular" }, { systemFontName, "Light", "Bold" },
             { dejaVu, "Book", "Bold" }, { dejaVu, "Bold", "Book" }, { dejaVu, "ExtraLight", "Bold" },
         }) {
        TextStyle style = styleOf(family, QString::fromLatin1(from));
        style.size = 31;
        style.underline = true;
        const TextStyle toggled = style.togglingBold();
        EXPECT_EQ(toggled.weight.toStdString(), to) << family.toStdString() << " " << from;
        style.weight = toggled.weight;
        EXPECT_EQ(toggled, style) << "only the weight changes";
    }
}

TEST(TextStyle, HashFollowsEquality)
{
    TextStyle a;
    TextStyle b;
    EXPECT_EQ(qHash(a), qHash(b));
    b.colorHex = QString();
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b)); // an empty colour text is not an absent one
}
