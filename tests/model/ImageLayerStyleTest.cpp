/*
 * Checks the defaults of ImageLayerStyle, its JSON form, and the two DeviceFrame enums it stores.
 * The four basic fields are required when decoding, while device and statusBar may be absent. The
 * two enums differ on unknown names: a device name that is not recognised throws, but a status bar
 * name falls back to automatic.
 */
#include "model/ImageLayerStyle.h"

#include <gtest/gtest.h>

using namespace pixoranda;

TEST(ImageLayerStyle, DefaultsAreTheStyleOfAMarkWithoutOne)
{
    const ImageLayerStyle style;
    EXPECT_EQ(style.cornerRadius, 8);
    EXPECT_TRUE(style.shadow);
    EXPECT_FALSE(style.border);
    EXPECT_EQ(style.opacity, 1);
    EXPECT_FALSE(style.device);
    // The accessor supplies automatic even though this style holds no status bar setting, as the
    // missing key in the next test shows.
    EXPECT_EQ(style.statusBarMode(), DeviceFrame::StatusBarMode::automatic);
}

TEST(ImageLayerStyle, RoundTripsAndLeavesAbsentKeysOut)
{
    const ImageLayerStyle plain;
    const Json j = plain;
    // Unset options are left out rather than written as null, and reading the object without them
    // must restore an equal style.
    EXPECT_FALSE(j.contains("device"));
    EXPECT_FALSE(j.contains("statusBar"));
    EXPECT_EQ(j.get<ImageLayerStyle>(), plain);

    // The values follow the declaration order of the fields: corner radius, shadow, border,
    // opacity, device, status bar. Each differs from its default, so a field lost on the way would
    // break the round trip.
    const ImageLayerStyle framed { 3, false, true, 0.5, DeviceFrame::Kind::phone, DeviceFrame::StatusBarMode::off };
    const Json k = framed;
    EXPECT_EQ(k["device"], "phone");
    EXPECT_EQ(k["statusBar"], "off");
    EXPECT_EQ(k.get<ImageLayerStyle>(), framed);
    EXPECT_NE(framed, plain);
}

TEST(ImageLayerStyle, DecodingIsStrictExceptForTheStatusBar)
{
    const Json base = Json::parse(R"({"cornerRadius": 4, "shadow": true, "border": false, "opacity": 0.8})");
    // Erasing one key at a time from a fresh copy shows that each is required by itself; the
    // defaults do not fill the gaps.
    for (const char* key : { "cornerRadius", "shadow", "border", "opacity" }) {
        Json missing = base;
        missing.erase(key);
        EXPECT_THROW(missing.get<ImageLayerStyle>(), JsonError) << key;
    }
    Json wrongType = base;
    wrongType["shadow"] = "yes";
    EXPECT_THROW(wrongType.get<ImageLayerStyle>(), JsonError);

    Json unknownDevice = base;
    unknownDevice["device"] = "watch";
    EXPECT_THROW(unknownDevice.get<ImageLayerStyle>(), JsonError);

    // The bad status bar name must not spoil the rest of the object, so the tablet is still read.
    Json unknownBar = base;
    unknownBar["device"] = "tablet";
    unknownBar["statusBar"] = "sometimes";
    const ImageLayerStyle lenient = unknownBar.get<ImageLayerStyle>();
    EXPECT_EQ(lenient.statusBar, DeviceFrame::StatusBarMode::automatic);
    EXPECT_EQ(lenient.device, DeviceFrame::Kind::tablet);

    // The leniency covers unknown strings only. A value that is not a string still throws.
    Json numberBar = base;
    numberBar["statusBar"] = 1;
    EXPECT_THROW(numberBar.get<ImageLayerStyle>(), JsonError);
}

TEST(DeviceFrameEnums, RawValuesStrictConstructionLenientDecoding)
{
    EXPECT_EQ(rawValue(DeviceFrame::Kind::laptop), "laptop");
    EXPECT_EQ(deviceKindFromRawValue("tablet"), DeviceFrame::Kind::tablet);
    // Raw names are matched with their case, so the capital P is enough to fail.
    EXPECT_FALSE(deviceKindFromRawValue("Phone"));
    EXPECT_THROW(Json("watch").get<DeviceFrame::Kind>(), JsonError);
    EXPECT_EQ(Json(DeviceFrame::Kind::phone).dump(), "\"phone\"");

    EXPECT_EQ(Json(DeviceFrame::StatusBarMode::automatic).dump(), "\"auto\"");
    EXPECT_EQ(Json("on").get<DeviceFrame::StatusBarMode>(), DeviceFrame::StatusBarMode::on);
    EXPECT_EQ(Json("off").get<DeviceFrame::StatusBarMode>(), DeviceFrame::StatusBarMode::off);
    EXPECT_EQ(Json("always").get<DeviceFrame::StatusBarMode>(), DeviceFrame::StatusBarMode::automatic);
    EXPECT_THROW(Json(2).get<DeviceFrame::StatusBarMode>(), JsonError);
    // The same word decoded to automatic from JSON above. The lookup itself reports no match, and
    // the fallback belongs to the decoding.
    EXPECT_FALSE(statusBarModeFromRawValue("always"));
    EXPECT_EQ(statusBarModeFromRawValue("auto"), DeviceFrame::StatusBarMode::automatic);
}
