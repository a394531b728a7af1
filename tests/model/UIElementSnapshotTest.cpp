#include "model/UIElementSnapshot.h"

#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

namespace {

UIElementSnapshot element(int id, std::optional<int> parent, const char* role, Rect frame, int layer = 0, int depth = 0)
{
    UIElementSnapshot e;
    e.id = id;
    e.parent = parent;
    e.role = role;
    e.frame = frame;
    e.layer = layer;
    e.depth = depth;
    return e;
}

std::optional<int> idAt(const std::vector<UIElementSnapshot>& elements, Point p, int levels = 0)
{
    const std::optional<UIElementSnapshot> hit = UIElementSnapshot::elementAtPoint(elements, p, levels);
    return hit ? std::optional<int>(hit->id) : std::nullopt;
}

}

TEST(ElementAtPoint, TheFrontLayerWinsThenTheSmallerThenTheDeeper)
{
    struct Case { const char* name; std::vector<UIElementSnapshot> elements; std::optional<int> expected; };
    const Rect big { 0.1, 0.1, 0.6, 0.6 };
    const Rect small { 0.2, 0.2, 0.2, 0.2 };
    const Point p { 0.3, 0.3 };
    for (const auto& [name, elements, expected] : std::initializer_list<Case> {
             { "lower layer beats smaller area", { element(0, {}, "AXButton", small, 2), element(1, {}, "AXButton", big, 1) }, 1 },
             { "lower layer listed first stays", { element(0, {}, "AXButton", big, 1), element(1, {}, "AXButton", small, 2) }, 0 },
             { "smaller wins in one layer", { element(0, {}, "AXButton", big, 1, 5), element(1, {}, "AXButton", small, 1, 1) }, 1 },
             { "equal area: deeper wins", { element(0, {}, "AXButton", small, 1, 3), element(1, {}, "AXButton", small.offsetBy(0.01, 0), 1, 4) }, 1 },
             { "complete tie keeps the earlier", { element(0, {}, "AXButton", small, 1, 3), element(1, {}, "AXCheckBox", small, 1, 3) }, 0 },
             { "skipped roles are never hit", { element(0, {}, "AXButton", big), element(1, {}, "AXSplitGroup", small), element(2, {}, "AXLayoutArea", small), element(3, {}, "AXApplication", small) }, 0 },
             { "nothing under the point", { element(0, {}, "AXButton", { 0.5, 0.5, 0.1, 0.1 }) }, std::nullopt },
             { "empty list", {}, std::nullopt },
         })
        EXPECT_EQ(idAt(elements, p), expected) << name;
}

TEST(ElementAtPoint, FarEdgesAreOutside)
{
    const std::vector<UIElementSnapshot> elements { element(0, {}, "AXButton", { 0.2, 0.2, 0.2, 0.2 }) };
    struct Case { Point p; std::optional<int> expected; };
    for (const auto& [p, expected] : std::initializer_list<Case> {
             { { 0.2, 0.2 }, 0 }, { { 0.399, 0.399 }, 0 }, { { 0.4, 0.3 }, std::nullopt }, { { 0.3, 0.4 }, std::nullopt } })
        EXPECT_EQ(idAt(elements, p), expected) << p.x << "," << p.y;
}

TEST(ElementAtPoint, PromotesBareTextToTheControlHoldingIt)
{
    const Rect text { 0.3, 0.3, 0.05, 0.02 };
    const Rect wider { 0.25, 0.25, 0.2, 0.1 };
    struct Case { const char* name; std::vector<UIElementSnapshot> elements; std::optional<int> expected; };
    for (const auto& [name, elements, expected] : std::initializer_list<Case> {
             { "button two levels up",
               { element(0, {}, "AXButton", wider), element(1, 0, "AXGroup", wider), element(2, 1, "AXStaticText", text) }, 0 },
             { "image in a link", { element(0, {}, "AXLink", wider), element(1, 0, "AXImage", text) }, 0 },
             { "button four levels up is too far",
               { element(0, {}, "AXButton", wider), element(1, 0, "AXGroup", wider), element(2, 1, "AXGroup", wider),
                 element(3, 2, "AXGroup", wider), element(4, 3, "AXGroup", wider), element(5, 4, "AXStaticText", text) }, 5 },
             { "button exactly three levels up",
               { element(0, {}, "AXButton", wider), element(1, 0, "AXGroup", wider), element(2, 1, "AXGroup", wider),
                 element(3, 2, "AXStaticText", text) }, 0 },
             { "broken chain keeps the hit", { element(0, {}, "AXButton", wider), element(2, 7, "AXStaticText", text) }, 2 },
             { "no interactive ancestor keeps the hit", { element(0, {}, "AXWindow", wider), element(1, 0, "AXStaticText", text) }, 1 },
             { "a specific role is not promoted", { element(0, {}, "AXButton", wider), element(1, 0, "AXCell", text) }, 1 },
             { "a group is promoted too", { element(0, {}, "AXTab", wider), element(1, 0, "AXGroup", text) }, 0 },
         })
        EXPECT_EQ(idAt(elements, { 0.31, 0.31 }), expected) << name;
}

TEST(ElementAtPoint, ClimbsParentLevelsWhereTheFrameChanges)
{
    const Rect button { 0.3, 0.3, 0.1, 0.05 };
    const Rect same = button.offsetBy(0.0019, -0.0019);
    const Rect toolbar { 0.2, 0.28, 0.5, 0.1 };
    const Rect window { 0, 0, 1, 1 };
    const std::vector<UIElementSnapshot> elements {
        element(0, {}, "AXWindow", window),   element(1, 0, "AXToolbar", toolbar), element(2, 1, "AXGroup", same),
        element(3, 2, "AXButton", button),    element(4, 3, "AXStaticText", { 0.32, 0.31, 0.02, 0.02 }),
    };
    struct Case { int levels; std::optional<int> expected; };
    for (const auto& [levels, expected] : std::initializer_list<Case> {
             { 0, 3 },   // the text is promoted to its button
             { 1, 1 },   // the group has the button's frame within 0.002 and costs nothing
             { 2, 0 },
             { 5, 0 },   // the chain ends at the top element
             { -1, 3 } })
        EXPECT_EQ(idAt(elements, { 0.325, 0.32 }, levels), expected) << levels;

    // A difference of exactly 0.002 counts as a different frame.
    std::vector<UIElementSnapshot> apart = elements;
    apart[2].frame = button.offsetBy(0.002, 0);
    EXPECT_EQ(idAt(apart, { 0.325, 0.32 }, 1), 2);

    // A missing parent stops the climb at the element reached.
    std::vector<UIElementSnapshot> orphaned = elements;
    orphaned[1].parent = 42;
    EXPECT_EQ(idAt(orphaned, { 0.325, 0.32 }, 3), 1);

    // A parent chain that goes round in a circle of equal frames ends the climb instead of
    // looping for ever.
    struct Cycle { const char* name; std::vector<UIElementSnapshot> elements; };
    for (const auto& [name, cyclic] : std::initializer_list<Cycle> {
             { "own parent", { element(0, 0, "AXButton", button) } },
             { "two in a ring", { element(0, 1, "AXButton", button), element(1, 0, "AXGroup", button) } },
         })
        EXPECT_TRUE(idAt(cyclic, { 0.325, 0.32 }, 2).has_value()) << name;
}

TEST(ElementAtPoint, FindsParentsByTheFirstElementWithTheirId)
{
    const Rect inner { 0.3, 0.3, 0.1, 0.1 };
    const std::vector<UIElementSnapshot> elements {
        element(0, {}, "AXButton", { 0.2, 0.2, 0.4, 0.4 }),
        element(0, {}, "AXGroup", { 0.1, 0.1, 0.8, 0.8 }),
        element(1, 0, "AXStaticText", inner),
    };
    EXPECT_EQ(UIElementSnapshot::elementAtPoint(elements, { 0.35, 0.35 }, 0)->role, "AXButton");
}

TEST(RoleName, ReadsLikeWords)
{
    struct Case { const char* role; std::optional<QString> subrole; const char* expected; };
    for (const auto& [role, subrole, expected] : std::initializer_list<Case> {
             { "AXTextField", "AXSecureTextField", "Password Field" }, { "AXButton", "AXSecureTextField", "Password Field" },
             { "AXTextField", "AXSearchField", "Search Field" },      { "AXStaticText", {}, "Text" },
             { "AXPopUpButton", {}, "Pop-up Button" },                { "AXWebArea", {}, "Web Page" },
             { "AXRadioButton", {}, "Radio Button" },                 { "AXCheckBox", {}, "Check Box" },
             { "AXURLField", {}, "U R L Field" },                     { "AXButton", "AXCloseButton", "Button" },
             { "Toolbar", {}, "Toolbar" },                            { "AX", {}, "" },
             { "", {}, "" },                                          { "AXlowercase", {}, "lowercase" } }) {
        UIElementSnapshot e = element(0, {}, role, {});
        e.subrole = subrole;
        EXPECT_EQ(e.roleName(), QString(expected)) << role;
    }
}

TEST(UIElementSnapshotJson, RoundTripsAndOmitsAbsentFields)
{
    UIElementSnapshot full = element(7, 3, "AXButton", { 0.25, 0.5, 0.125, 0.0625 }, 2, 9);
    full.subrole = "AXCloseButton";
    full.title = "Close";
    full.elementDescription = "close button";
    full.value = "";
    full.identifier = "_XCUI:CloseWindow";
    full.isEnabled = false;
    EXPECT_EQ(Json(full).get<UIElementSnapshot>(), full);

    const UIElementSnapshot bare = element(0, {}, "AXGroup", { 0, 0, 1, 1 });
    const Json j = bare;
    EXPECT_EQ(j, Json::parse(R"({"id":0,"role":"AXGroup","isEnabled":true,"frame":[[0,0],[1,1]],"layer":0,"depth":0})"));
    EXPECT_EQ(j.get<UIElementSnapshot>(), bare);
}

TEST(UIElementSnapshotJson, RequiredKeysAndTypesAreChecked)
{
    const Json good = Json::parse(R"({"id":1,"role":"AXButton","isEnabled":true,"frame":[[0,0],[1,1]],"layer":0,"depth":0,"extra":5,"title":null})");
    EXPECT_EQ(good.get<UIElementSnapshot>().title, std::nullopt);
    for (const char* key : { "id", "role", "isEnabled", "frame", "layer", "depth" }) {
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(missing.get<UIElementSnapshot>(), JsonError) << key;
    }
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, Json>> {
             { "id", "1" }, { "isEnabled", 1 }, { "frame", Json::array({ 0, 0, 1, 1 }) }, { "title", 5 }, { "parent", 1.5 } }) {
        Json wrong = good;
        wrong[key] = value;
        EXPECT_THROW(wrong.get<UIElementSnapshot>(), JsonError) << key;
    }
}

TEST(UIElementSnapshotHash, FollowsEquality)
{
    const UIElementSnapshot a = element(1, 0, "AXButton", { 0.1, 0.1, 0.2, 0.2 });
    UIElementSnapshot b = a;
    EXPECT_EQ(std::hash<UIElementSnapshot>()(a), std::hash<UIElementSnapshot>()(b));
    b.title = "OK";
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<UIElementSnapshot>()(a), std::hash<UIElementSnapshot>()(b));
}
