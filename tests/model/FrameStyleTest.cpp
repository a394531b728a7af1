/*
 * Checks the style of a screenshot's background and frame: its defaults, its JSON form, its
 * storage in the preferences, the recently used choices and the preset tables. A style is saved as
 * one JSON object under a single key and read back whole, so any unreadable part yields the
 * complete default style. Recent choices are kept apart from it, as one list of indexes for each
 * kind. Tests that store something create their own preferences, so none depends on what another
 * has written.
 */
#include "model/FrameStyle.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

using namespace pixoranda;

namespace {

// The random file name gives each call an empty store, even within one process where the temporary
// home is shared.
std::unique_ptr<Preferences> freshPreferences()
{
    return std::make_unique<Preferences>(test::temporaryHome() + QStringLiteral("/prefs-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf"));
}

RGB bytes(int r, int g, int b) { return { r / 255.0, g / 255.0, b / 255.0 }; }

// Every field differs from its default. A field forgotten when saving, loading or comparing would
// go unnoticed with default values, so a new field needs an unusual value here too.
FrameStyle unusualStyle()
{
    FrameStyle style;
    style.backgroundOn = false;
    style.kind = FrameStyle::Kind::image;
    // 999 is the index that stands for the custom choice instead of a preset.
    style.colorIndex = 999;
    style.gradientIndex = 16;
    style.imageIndex = 3;
    style.customColor = { 0.1, 0.2, 0.3 };
    style.customGradient = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    // The space and the non-ASCII letter check that the path survives the conversion to JSON and
    // back.
    style.customImagePath = QStringLiteral("/home/someone/Pictures/ground ü.png");
    style.padding = FrameStyle::Padding::large;
    style.shadowOn = false;
    style.shadowAmount = 35.5;
    style.autoBalance = false;
    style.windowChrome = WindowChrome::Mode::off;
    style.shotSize = 0.75;
    return style;
}

}

TEST(FrameStyleDefaults, LoadWithNothingStored)
{
    const auto prefs = freshPreferences();
    const FrameStyle style = FrameStyle::load(*prefs);
    EXPECT_TRUE(style.backgroundOn);
    EXPECT_EQ(style.kind, FrameStyle::Kind::gradient);
    EXPECT_EQ(style.colorIndex, 0);
    EXPECT_EQ(style.gradientIndex, 0);
    EXPECT_EQ(style.imageIndex, 0);
    EXPECT_EQ(style.customColor, RGB::white());
    EXPECT_EQ(style.customGradient, (std::vector<RGB> { bytes(0x89, 0xF7, 0xFE), bytes(0x66, 0xA6, 0xFF) }));
    EXPECT_FALSE(style.customImagePath);
    EXPECT_EQ(style.padding, FrameStyle::Padding::medium);
    EXPECT_TRUE(style.shadowOn);
    EXPECT_EQ(style.shadowAmount, 60);
    EXPECT_TRUE(style.autoBalance);
    EXPECT_FALSE(style.windowChrome);
    EXPECT_FALSE(style.shotSize);
    // The checks above pin the literal defaults; this one ties them to a default-constructed
    // style, which the later tests use as their expected value.
    EXPECT_EQ(style, FrameStyle {});
}

TEST(FrameStyleJson, RoundTripsThroughThePreferences)
{
    const auto prefs = freshPreferences();
    for (const FrameStyle& style : { FrameStyle {}, unusualStyle() }) {
        FrameStyle::save(style, *prefs);
        EXPECT_EQ(FrameStyle::load(*prefs), style);
    }
    // The stored form: field names as keys, enumerations by raw string, absent optionals left out.
    FrameStyle::save(FrameStyle {}, *prefs);
    // The loop left unusualStyle() in the store, with all three optional keys present. Their
    // absence now shows that saving replaces the object instead of merging into it.
    const Json stored = *prefs->jsonValue(QStringLiteral("frameStyle"));
    EXPECT_EQ(stored["kind"], "gradient");
    EXPECT_EQ(stored["padding"], "medium");
    EXPECT_EQ(stored["customColor"], Json::parse(R"({"r": 1.0, "g": 1.0, "b": 1.0})"));
    for (const char* absent : { "customImagePath", "windowChrome", "shotSize" })
        EXPECT_FALSE(stored.contains(absent)) << absent;
    EXPECT_EQ(Json(unusualStyle())["windowChrome"], "off");
}

TEST(FrameStyleJson, DecodingIsAllOrNothing)
{
    const Json good = unusualStyle();
    EXPECT_EQ(good.get<FrameStyle>(), unusualStyle());
    // These are the required keys. The three optional fields are not in the list, because leaving
    // them out is how an unset value is stored.
    for (const char* key : { "backgroundOn", "kind", "colorIndex", "gradientIndex", "imageIndex", "customColor", "customGradient",
             "padding", "shadowOn", "shadowAmount", "autoBalance" }) {
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(missing.get<FrameStyle>(), JsonError) << key;
    }
    struct Case { const char* key; Json value; };
    // A key that is present must have the right type, even an optional one such as shotSize.
    // Nothing is converted: the string "3" is no index and the number 1 is no boolean. The
    // gradient fails because its colour lacks b.
    for (const auto& [key, value] : std::initializer_list<Case> { { "kind", "photo" }, { "padding", "huge" }, { "windowChrome", "never" },
             { "colorIndex", "3" }, { "customGradient", Json::array({ { { "r", 1 }, { "g", 1 } } }) }, { "shotSize", "big" },
             { "customColor", Json::array({ 1, 1, 1 }) }, { "shadowOn", 1 } }) {
        Json bad = good;
        bad[key] = value;
        EXPECT_THROW(bad.get<FrameStyle>(), JsonError) << key;
    }
    Json extra = good;
    // Unknown keys are ignored, so a style that carries additional fields can still be read.
    extra["somethingNew"] = 5;
    EXPECT_EQ(extra.get<FrameStyle>(), unusualStyle());
}

TEST(FrameStyleStorage, UnreadableStyleLoadsAsDefaultAndStaysStored)
{
    const auto prefs = freshPreferences();
    // Thirteen of the fourteen fields are still good, yet none of them is used: the result is the
    // plain default, not a mixture.
    Json partial = unusualStyle();
    partial.erase("autoBalance");
    prefs->setJson(QStringLiteral("frameStyle"), partial);
    EXPECT_EQ(FrameStyle::load(*prefs), FrameStyle {});
    // Loading does not overwrite what it could not read.
    EXPECT_EQ(*prefs->jsonValue(QStringLiteral("frameStyle")), partial);

    // This text is not even JSON, so it fails in parsing and not in decoding. The outcome has to
    // be the same, including that the text stays stored.
    prefs->setString(QStringLiteral("frameStyle"), QStringLiteral("{not json"));
    EXPECT_EQ(FrameStyle::load(*prefs), FrameStyle {});
    EXPECT_EQ(*prefs->stringValue(QStringLiteral("frameStyle")), QStringLiteral("{not json"));
}

TEST(FrameStyleStorage, AStyleThatCannotBeEncodedRemovesTheKey)
{
    const auto prefs = freshPreferences();
    // A valid style is stored first so that the removal can be seen. JSON has no NaN or infinity,
    // and after a failed save the older style must not remain as if it were current.
    FrameStyle::save(unusualStyle(), *prefs);
    FrameStyle broken;
    broken.shadowAmount = std::nan("");
    FrameStyle::save(broken, *prefs);
    EXPECT_FALSE(prefs->contains(QStringLiteral("frameStyle")));
    // Resetting clears the NaN, which leaves the infinite gradient colour as the only reason for
    // the second failure.
    broken = {};
    broken.customGradient.push_back({ 0, INFINITY, 0 });
    FrameStyle::save(unusualStyle(), *prefs);
    FrameStyle::save(broken, *prefs);
    EXPECT_FALSE(prefs->contains(QStringLiteral("frameStyle")));
}

TEST(FrameStyleRecents, OrderDeduplicationAndCap)
{
    const auto prefs = freshPreferences();
    using K = FrameStyle::Kind;
    EXPECT_EQ(FrameStyle::recentsKey(K::gradient), QStringLiteral("backgroundRecents.gradient"));
    // Nothing is stored yet, so the presets fill the list in order. It ends at 9 entries although
    // 11 were asked for, because there are only nine images, and the custom choice is not added
    // unless it was used.
    EXPECT_EQ(FrameStyle::recentIndexes(K::image, 11, true, *prefs), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8 }));

    for (int index : { 5, 3, 5 })
        FrameStyle::rememberRecent(K::gradient, index, *prefs);
    // The list grows as [5], [3, 5], [5, 3]: a repeated choice moves to the front instead of being
    // entered twice.
    EXPECT_EQ(*prefs->jsonValue(QStringLiteral("backgroundRecents.gradient")), Json::parse("[5, 3]"));
    EXPECT_EQ(FrameStyle::recentIndexes(K::gradient, 11, false, *prefs), (std::vector<int> { 5, 3, 0, 1, 2, 4, 6, 7, 8, 9, 10 }));

    // These are 25 choices against a cap of 24, so the oldest, 100, drops off the end. Indexes
    // beyond the 15 colour presets are stored all the same; filtering happens on reading.
    for (int index = 100; index < 125; ++index)
        FrameStyle::rememberRecent(K::color, index, *prefs);
    const Json colors = *prefs->jsonValue(QStringLiteral("backgroundRecents.color"));
    ASSERT_EQ(colors.size(), 24u);
    EXPECT_EQ(colors.front(), 124);
    EXPECT_EQ(colors.back(), 101);
    // The other kinds' lists are untouched.
    EXPECT_FALSE(prefs->contains(QStringLiteral("backgroundRecents.image")));
}

TEST(FrameStyleRecents, CustomChoiceAndStaleIndexes)
{
    const auto prefs = freshPreferences();
    using K = FrameStyle::Kind;
    prefs->setJson(FrameStyle::recentsKey(K::color), Json::parse("[40, 999, 7, -1, 7, 2]"));
    // Of the stored list, 40 and -1 are no presets and the second 7 is a repeat, which leaves 999,
    // 7 and 2. Presets not yet listed fill up the rest: 0 and 1. Without the custom choice 999
    // goes too, and 3 moves in, as 2 is already there.
    EXPECT_EQ(FrameStyle::recentIndexes(K::color, 5, true, *prefs), (std::vector<int> { 999, 7, 2, 0, 1 }));
    EXPECT_EQ(FrameStyle::recentIndexes(K::color, 5, false, *prefs), (std::vector<int> { 7, 2, 0, 1, 3 }));
    EXPECT_EQ(FrameStyle::recentIndexes(K::color, 20, false, *prefs).size(), 15u);

    // A value of the wrong type is an empty list, overwritten by the next choice.
    for (const char* text : { "\"5\"", "[1, \"2\"]", "{\"a\": 1}", "[1.5]" }) {
        prefs->setString(FrameStyle::recentsKey(K::color), QString::fromUtf8(text));
        // One bad element discards the whole list. Had the 1 in [1, "2"] been kept, or 1.5 been
        // cut to 1, the result would begin with 1.
        EXPECT_EQ(FrameStyle::recentIndexes(K::color, 3, true, *prefs), (std::vector<int> { 0, 1, 2 })) << text;
    }
    FrameStyle::rememberRecent(K::color, 4, *prefs);
    EXPECT_EQ(*prefs->jsonValue(FrameStyle::recentsKey(K::color)), Json::parse("[4]"));
}

TEST(FrameStylePresets, TablesInOrder)
{
    using K = FrameStyle::Kind;
    EXPECT_EQ(FrameStyle::presetCount(K::color), 15);
    EXPECT_EQ(FrameStyle::presetCount(K::gradient), 17);
    EXPECT_EQ(FrameStyle::presetCount(K::image), 9);
    EXPECT_EQ(FrameStyle::colorPresets()[4].color, bytes(0x1C, 0x1C, 0x1E));
    EXPECT_EQ(FrameStyle::colorPresets()[14].name, "Butter");

    const auto& gradients = FrameStyle::gradientPresets();
    EXPECT_EQ(gradients[0].stops.size(), 3u);
    EXPECT_EQ(gradients[0].stops[1], (FrameStyle::GradientStop { bytes(0xE4, 0xD4, 0xFF), 0.55 }));
    EXPECT_EQ(gradients[11].stops[1].location, 0.5);
    EXPECT_EQ(gradients[15].name, QStringLiteral("Blossom"));
    ASSERT_EQ(gradients[16].blobs.size(), 4u);
    EXPECT_EQ(gradients[16].blobs[2], (FrameStyle::Blob { bytes(0x5B, 0x8D, 0xEF), 0.7, 0.75, 0.25 }));
    // Presets 0 to 14 have no blobs, in contrast to number 16 with its four.
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(gradients[size_t(i)].blobs.empty()) << i;

    struct Case { K kind; int index; const char* name; };
    // An index outside the table, such as -1 or one past the last preset, gives a general name for
    // the kind instead of failing. 999 is handled before that and has its own wording for images.
    for (const auto& [kind, index, name] : std::initializer_list<Case> {
             { K::image, 999, "Your image" }, { K::color, 999, "Custom" }, { K::gradient, 999, "Custom" }, { K::color, 15, "Colour" },
             { K::color, -1, "Colour" }, { K::color, 6, "Off-white" }, { K::image, 2, "Wallpaper: Aurora" }, { K::image, 9, "Wallpaper" },
             { K::gradient, 12, "Deep sea" }, { K::gradient, 17, "Gradient" } })
        EXPECT_EQ(FrameStyle::presetName(kind, index), QString::fromUtf8(name)) << name;
}

TEST(FrameStyleEnums, RawValues)
{
    EXPECT_EQ(frameStyleKindFromRawValue("image"), FrameStyle::Kind::image);
    EXPECT_FALSE(frameStyleKindFromRawValue("Image"));
    EXPECT_EQ(paddingFromRawValue("small"), FrameStyle::Padding::small);
    EXPECT_FALSE(paddingFromRawValue("tiny"));
    // A colour needs all three components, with no default for an absent one. Whole numbers are
    // accepted where a fraction is expected.
    EXPECT_THROW(Json::parse(R"({"r": 1, "g": 0})").get<RGB>(), JsonError);
    EXPECT_EQ(Json::parse(R"({"r": 1, "g": 0, "b": 0.5})").get<RGB>(), (RGB { 1, 0, 0.5 }));
}
