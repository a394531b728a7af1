/*
 * Checks how AT-SPI role numbers and state bits become macOS-style AX role names, and which roles
 * count as carrying text. The mapping takes a role with its state set and gives a role and a
 * subrole, so the table lists some roles twice with different states.
 */
#include "platform/AtSpiRoles.h"

#include <gtest/gtest.h>

using namespace pixoranda;
using namespace std::string_view_literals;

// States decide between some results: role 61 is a text field, but a text area with the multi-line
// bit, and role 11 turns from a pop-up button into a combo box when editable. Numbers without a
// mapping, such as 4000, give AXUnknown.
TEST(AtSpiRoles, MapsEveryRoleTheElementListNames)
{
    struct Case {
        std::uint32_t role;
        std::uint64_t states;
        std::string_view axRole;
        // Empty where the role has no subrole.
        std::string_view subrole;
    };
    // The constants are bit positions, not masks. The shift starts from a 64-bit one because the
    // state set is 64 bits wide.
    constexpr std::uint64_t multiLine = 1ull << AtSpiRoles::multiLine, editable = 1ull << AtSpiRoles::editable,
                            expandable = 1ull << AtSpiRoles::expandable;
    for (const auto& [role, states, axRole, subrole] : std::initializer_list<Case> {
             { 43, 0, "AXButton"sv, {} }, { 79, 0, "AXTextField"sv, {} }, { 61, 0, "AXTextField"sv, {} },
             { 61, multiLine, "AXTextArea"sv, {} }, { 40, 0, "AXTextField"sv, "AXSecureTextField"sv },
             { 23, 0, "AXWindow"sv, {} }, { 16, 0, "AXWindow"sv, "AXDialog"sv }, { 49, 0, "AXScrollArea"sv, {} },
             { 95, 0, "AXWebArea"sv, {} }, { 31, 0, "AXList"sv, {} }, { 55, 0, "AXTable"sv, {} }, { 65, 0, "AXOutline"sv, {} },
             { 48, 0, "AXScrollBar"sv, {} }, { 53, 0, "AXSplitGroup"sv, {} }, { 75, 0, "AXApplication"sv, {} },
             { 29, 0, "AXStaticText"sv, {} }, { 27, 0, "AXImage"sv, {} }, { 20, 0, "AXGroup"sv, {} }, { 67, 0, "AXUnknown"sv, {} },
             { 88, 0, "AXLink"sv, {} }, { 7, 0, "AXCheckBox"sv, {} }, { 44, 0, "AXRadioButton"sv, {} },
             { 11, 0, "AXPopUpButton"sv, {} }, { 11, editable, "AXComboBox"sv, {} }, { 129, 0, "AXMenuButton"sv, {} },
             { 35, 0, "AXMenuItem"sv, {} }, { 33, 0, "AXMenuBarItem"sv, {} }, { 34, 0, "AXMenuBar"sv, {} },
             { 51, 0, "AXSlider"sv, {} }, { 37, 0, "AXTab"sv, {} }, { 62, expandable, "AXDisclosureTriangle"sv, {} },
             { 52, 0, "AXIncrementor"sv, {} }, { 9, 0, "AXColorWell"sv, {} }, { 50, 0, "AXSplitter"sv, {} },
             { 130, 0, "AXUnknown"sv, {} }, { 4000, 0, "AXUnknown"sv, {} } }) {
        const AtSpiRoles::AXRole mapped = AtSpiRoles::axRole(role, states);
        EXPECT_EQ(mapped.role, axRole) << role;
        EXPECT_EQ(mapped.subrole, subrole) << role;
    }
}

// The password role does not count as carrying text although it maps to a text field above. Entry
// and label do, which shows that the answer depends on the role.
TEST(AtSpiRoles, NeverReadsAPasswordFieldsText)
{
    EXPECT_TRUE(AtSpiRoles::isPassword(AtSpiRoles::passwordText));
    EXPECT_FALSE(AtSpiRoles::carriesText(AtSpiRoles::passwordText));
    EXPECT_TRUE(AtSpiRoles::carriesText(AtSpiRoles::entry));
    EXPECT_TRUE(AtSpiRoles::carriesText(AtSpiRoles::label));
}
