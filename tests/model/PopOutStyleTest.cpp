/*
 * Checks that PopOutStyle reads JSON leniently, keeps its numbers within range when reading, and
 * survives a trip through Preferences. A missing or mistyped field takes its default, and an
 * out-of-range number is moved to the nearest limit. Writing does neither, so a style built in
 * code can hold values that change once they are read back.
 */
#include "model/PopOutStyle.h"

#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

TEST(PopOutStyle, ReadsLenientlyAndClamps)
{
    struct Case { const char* json; PopOutStyle expected; };
    // Scale is held to 1 through 1.4 and the corner radius to 0 through 40, so 0.5 becomes 1 and
    // 100 becomes 40. Types are not converted: 0 is no boolean and true is no number, so both give
    // the default.
    for (const auto& [json, expected] : std::initializer_list<Case> {
             { "{}", { 1.1, 8, true, true } },
             { R"({"scale": 0.5, "cornerRadius": 100})", { 1, 40, true, true } },
             { R"({"scale": 2})", { 1.4, 8, true, true } },
             { R"({"cornerRadius": -3})", { 1.1, 0, true, true } },
             { R"({"scale": "big", "dimsRest": 0})", { 1.1, 8, true, true } },
             { R"({"scale": null, "cornerRadius": null, "shadow": null, "dimsRest": null})", { 1.1, 8, true, true } },
             { R"({"scale": true, "shadow": "no"})", { 1.1, 8, true, true } },
             { R"({"scale": 1.25, "cornerRadius": 12, "shadow": false, "dimsRest": false, "extra": 1})", { 1.25, 12, false, false } },
             { R"({"scale": 1, "cornerRadius": 0})", { 1, 0, true, true } },
         })
        EXPECT_EQ(Json::parse(json).get<PopOutStyle>(), expected) << json;
}

TEST(PopOutStyle, OnlyANonObjectFails)
{
    // Field-by-field fallback needs an object to look in; any other JSON value, null included,
    // throws.
    for (const char* json : { "[]", "\"style\"", "3", "null", "true" })
        EXPECT_THROW(Json::parse(json).get<PopOutStyle>(), JsonError) << json;
}

TEST(PopOutStyle, WritesWhatItHoldsAndClampsOnlyOnReading)
{
    // Both numbers exceed their limits. They are kept and written as 1.5 and 50, and only the
    // reading brings them down to 1.4 and 40.
    const PopOutStyle made { 1.5, 50, false, true };
    const Json j = made;
    EXPECT_EQ(j, Json::parse(R"({"scale": 1.5, "cornerRadius": 50.0, "shadow": false, "dimsRest": true})"));
    EXPECT_EQ(j.get<PopOutStyle>(), (PopOutStyle { 1.4, 40, false, true }));
    const PopOutStyle inRange { 1.2, 3, true, false };
    EXPECT_EQ(Json(inRange).get<PopOutStyle>(), inRange);
    // Equal styles must hash alike, or lookups in a hash container would miss them.
    EXPECT_EQ(qHash(inRange), qHash(PopOutStyle { 1.2, 3, true, false }));
}

TEST(PopOutStyle, PreferenceFallsBackToTheDefault)
{
    // A file name unique to the run means no earlier value can reach the first load.
    Preferences preferences(test::temporaryHome() + "/pop-out-" + QUuid::createUuid().toString(QUuid::Id128) + ".conf");
    EXPECT_EQ(PopOutStyle::load(preferences), PopOutStyle());
    // Neither this array nor the plain text stored next is an object, so load must give the
    // default for both without throwing.
    preferences.setJson(QStringLiteral("popOutStyle"), Json::array({ 1 }));
    EXPECT_EQ(PopOutStyle::load(preferences), PopOutStyle());
    preferences.setString(QStringLiteral("popOutStyle"), QStringLiteral("oops"));
    EXPECT_EQ(PopOutStyle::load(preferences), PopOutStyle());
    const PopOutStyle chosen { 1.3, 20, false, false };
    chosen.save(preferences);
    EXPECT_EQ(PopOutStyle::load(preferences), chosen);
    // What is stored under the key is the style's ordinary JSON form, so a change to that form
    // also affects saved preferences.
    EXPECT_EQ(preferences.jsonValue(QStringLiteral("popOutStyle")), Json(chosen));
}
