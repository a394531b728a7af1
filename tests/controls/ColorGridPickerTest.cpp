/*
 * Checks the hex strings behind the colour grid, the reading of typed hex, and the picker and well
 * widgets that offer those colours. The widgets are driven through their own calls and a mouse
 * click, while lambdas on their signals collect what they report. Colours are compared as
 * canonical hex text, "#" and six upper-case digits, so no test compares floating point channels.
 */
#include "controls/ColorGridColors.h"
#include "controls/ColorGridPicker.h"
#include "controls/ColorWellView.h"
#include "model/HexColor.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace pixoranda {

using namespace ColorGridColors;

TEST(ColorGridColors, GreyRowIsTruncatedAndHuesHitTheirAnchors)
{
    QStringList greys;
    // Twelve even steps from 255 down to 0, cut to whole numbers: the second is 255 × 10 / 11 =
    // 231.8, which gives 231 where rounding would give 232.
    for (const int v : { 255, 231, 208, 185, 162, 139, 115, 92, 69, 46, 23, 0 })
        greys << QString::asprintf("#%02X%02X%02X", v, v, v);
    EXPECT_EQ(greyRow(), greys);
    EXPECT_EQ(basicRow().size(), 12);
    EXPECT_EQ(hueGrid()[0][0], QStringLiteral("#0B374D"));
    EXPECT_EQ(hueGrid()[0][5], QStringLiteral("#4D140B"));
    EXPECT_EQ(hueGrid()[9][0], QStringLiteral("#DEF4FF"));
    EXPECT_EQ(hueGrid()[9][11], QStringLiteral("#ECFFDE"));
    // Equal addresses mean that both calls return a reference to the same stored grid.
    EXPECT_EQ(&hueGrid(), &hueGrid()) << "made once";
}

TEST(ColorGridColors, TypedHexIsReadStrictly)
{
    struct Case {
        const char* text;
        std::optional<QString> hex;
    };
    // Spaces and a tab around the digits are dropped, but a trailing newline is refused. Three
    // digits are doubled, so "abc" reads as AABBCC, while four or five digits give no colour.
    for (const auto& [text, hex] : std::initializer_list<Case> {
             { "ff5a1f", QStringLiteral("#FF5A1F") },
             { " #abc ", QStringLiteral("#AABBCC") },
             { "\t1E90FF", QStringLiteral("#1E90FF") },
             { "##abc", std::nullopt },
             { "abcd", std::nullopt },
             { "abcde", std::nullopt },
             { "#", std::nullopt },
             { "", std::nullopt },
             { "#FFFFFF\n", std::nullopt },
             { "xyz", std::nullopt },
             { "#GGGGGG", std::nullopt },
         }) {
        const std::optional<Color> color = colorFromHexInput(QString::fromUtf8(text));
        EXPECT_EQ(color ? std::optional(hexString(*color)) : std::nullopt, hex) << text;
    }
}

TEST(ColorGridPicker, MarksEveryCellOfTheColourAndReportsChoices)
{
    ColorGridPicker white(Color { 1, 1, 1 });
    // The list has an entry for each marked cell, so a colour found in two rows comes back twice.
    EXPECT_EQ(white.chosenEntries(), (QStringList { "#FFFFFF", "#FFFFFF" })) << "basic and grey rows";
    ColorGridPicker offGrid(Color { 0.1, 0.2, 0.3 });
    EXPECT_TRUE(offGrid.chosenEntries().isEmpty());

    std::vector<QString> picked;
    QObject::connect(&offGrid, &ColorGridPicker::picked, [&](const Color& c) { picked.push_back(hexString(c)); });
    offGrid.hexField()->setText(QStringLiteral("abcd"));
    offGrid.submitHex();
    EXPECT_TRUE(offGrid.isInvalid());
    EXPECT_TRUE(picked.empty());
    // The picker is never shown, so isVisible() would be false either way; isHidden() reads the
    // label's own state.
    EXPECT_FALSE(offGrid.findChild<QLabel*>()->isHidden()) << "the hint shows";

    offGrid.pickHex(QStringLiteral("#EB4126"));
    EXPECT_FALSE(offGrid.isInvalid()) << "a cell clears the error";
    EXPECT_EQ(offGrid.hexField()->text(), QStringLiteral("#EB4126"));
    // Submitting rewrites the field in canonical form, and the choice is reported through the same
    // signal as a cell's.
    offGrid.hexField()->setText(QStringLiteral("ff5a1f"));
    offGrid.submitHex();
    EXPECT_EQ(offGrid.hexField()->text(), QStringLiteral("#FF5A1F"));
    EXPECT_EQ(picked, (std::vector<QString> { "#EB4126", "#FF5A1F" }));
}

TEST(ColorWellView, ChoicesKeepThePopoverOpen)
{
    ColorWellView well(Color { 1, 0, 0 });
    well.resize(44, 24);
    well.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&well));
    EXPECT_EQ(well.accessibleName(), QStringLiteral("Custom colour, #FF0000"));
    int chosen = 0;
    // The handler hands the choice back to the well, and the name and marked cells are checked
    // after that.
    QObject::connect(&well, &ColorWellView::colorChosen, [&](const Color& c) {
        ++chosen;
        well.setColor(c);
    });
    QTest::mouseClick(&well, Qt::LeftButton);
    ASSERT_NE(well.picker(), nullptr);
    for (const char* entry : { "#EB4126", "#75F94C", "#000000" })
        well.picker()->pickHex(QString::fromLatin1(entry));
    EXPECT_EQ(chosen, 3);
    ASSERT_NE(well.picker(), nullptr) << "still open";
    // Black, the last choice, is marked twice; one of its cells is the end of the grey row.
    EXPECT_EQ(well.picker()->chosenEntries(), (QStringList { "#000000", "#000000" }));
    EXPECT_EQ(well.accessibleName(), QStringLiteral("Custom colour, #000000"));
}

}
