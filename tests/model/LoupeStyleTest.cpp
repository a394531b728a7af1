/*
 * Checks how the three options of LoupeStyle are read from JSON, written back, listed in name
 * tables and kept in Preferences. Decoding treats the options independently, so a bad one takes
 * its default without disturbing the others. Only a value that is not an object makes decoding
 * throw, and load turns that failure into the default style.
 */
#include "model/LoupeStyle.h"

#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

namespace {

using Look = LoupeStyle::Look;
using Shape = LoupeStyle::Shape;
using Placement = LoupeStyle::Placement;

}

TEST(LoupeStyle, ReadsEachOptionOnItsOwn)
{
    struct Case { const char* json; LoupeStyle expected; };
    // Names must match exactly: "in_place" and "Rounded" are unknown and give the defaults, while
    // the valid "classic" beside the former is kept. Values of the wrong type count as unknown
    // too, and extra keys are ignored.
    for (const auto& [json, expected] : std::initializer_list<Case> {
             { "{}", { Look::glass, Shape::circle, Placement::callout } },
             { R"({"look": "classic", "placement": "in_place"})", { Look::classic, Shape::circle, Placement::callout } },
             { R"({"shape": "Rounded"})", { Look::glass, Shape::circle, Placement::callout } },
             { R"({"look": "classic", "shape": "rounded", "placement": "inPlace"})", { Look::classic, Shape::rounded, Placement::inPlace } },
             { R"({"look": 1, "shape": null, "placement": ["inPlace"]})", { Look::glass, Shape::circle, Placement::callout } },
             { R"({"look": "glass", "shape": "rounded", "extra": true})", { Look::glass, Shape::rounded, Placement::callout } },
         })
        EXPECT_EQ(Json::parse(json).get<LoupeStyle>(), expected) << json;
    // With no object there are no options to fall back on one by one, so the whole decode fails.
    for (const char* json : { "[]", "\"glass\"", "0", "null" })
        EXPECT_THROW(Json::parse(json).get<LoupeStyle>(), JsonError) << json;
}

TEST(LoupeStyle, WritesRawValues)
{
    const LoupeStyle style { Look::classic, Shape::rounded, Placement::inPlace };
    EXPECT_EQ(Json(style), Json::parse(R"({"look": "classic", "shape": "rounded", "placement": "inPlace"})"));
    EXPECT_EQ(Json(style).get<LoupeStyle>(), style);
    // A default style is written in full; no option is dropped for equalling its default.
    EXPECT_EQ(Json(LoupeStyle()), Json::parse(R"({"look": "glass", "shape": "circle", "placement": "callout"})"));
}

TEST(LoupeStyle, OptionTablesAndTitles)
{
    struct Case { QString title; QString expected; };
    for (const auto& [title, expected] : std::initializer_list<Case> {
             { pixoranda::title(Look::glass), "Glass" }, { pixoranda::title(Look::classic), "Classic" },
             { pixoranda::title(Shape::circle), "Circle" }, { pixoranda::title(Shape::rounded), "Rounded" },
             { pixoranda::title(Placement::callout), "Callout" }, { pixoranda::title(Placement::inPlace), "In place" },
         })
        EXPECT_EQ(title, expected);
    // The size is asserted first because the next line indexes the table, and a failure must stop
    // the test before that access.
    ASSERT_EQ(LoupeStyle::lookNames.size(), 2u);
    // Positions in the tables are checked as well as names, so reordering the entries breaks these
    // lines.
    EXPECT_EQ(LoupeStyle::lookNames[0].first, Look::glass);
    EXPECT_EQ(LoupeStyle::placementNames[1].second, "inPlace");
    // The lookup is case-sensitive and returns an empty optional, leaving the choice of a default
    // to the caller.
    EXPECT_FALSE(enumFromName(LoupeStyle::shapeNames, "Rounded").has_value());
    EXPECT_EQ(enumFromName(LoupeStyle::shapeNames, "rounded"), Shape::rounded);
}

TEST(LoupeStyle, PreferenceFallsBackToTheDefault)
{
    // The random UUID in the file name gives each run a file of its own, so the first load finds
    // nothing stored. Id128 writes it without braces or hyphens.
    Preferences preferences(test::temporaryHome() + "/loupe-" + QUuid::createUuid().toString(QUuid::Id128) + ".conf");
    EXPECT_EQ(LoupeStyle::load(preferences), LoupeStyle());
    // A bare string is valid JSON but not an object, so decoding it throws; load must answer with
    // the default and not let the exception out.
    preferences.setJson(QStringLiteral("loupeStyle"), "classic");
    EXPECT_EQ(LoupeStyle::load(preferences), LoupeStyle());
    const LoupeStyle chosen { Look::classic, Shape::rounded, Placement::inPlace };
    chosen.save(preferences);
    EXPECT_EQ(LoupeStyle::load(preferences), chosen);
    // Unequal values may share a hash in general, so this holds for these two styles and is no
    // rule for every pair.
    EXPECT_NE(qHash(chosen), qHash(LoupeStyle()));
}
