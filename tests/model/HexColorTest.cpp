/*
 * Checks the conversion between six-digit hex text and a Color with components from 0 to 1.
 * Reading goes through fromHex, which returns no value for text it refuses; writing goes through
 * hexString, which turns any component into a byte, out-of-range ones included. The last test
 * joins the two and compares text with text.
 */
#include "model/HexColor.h"

#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

TEST(HexColor, ReadsSixDigitsAndNothingElse)
{
    struct Case { QString text; std::optional<int> rgb; };
    // Spaces and tabs around the text are dropped, but a newline is not, and at most one leading #
    // is accepted. A sign counts as one of the six characters: "-00000" reads as zero, while
    // "-00001" would be negative and is refused.
    for (const auto& [text, rgb] : std::initializer_list<Case> {
             { QStringLiteral("  #1a2B3c\t"), 0x1A2B3C },
             { QStringLiteral("1A2B3C"), 0x1A2B3C },
             { QStringLiteral("#000000"), 0 },
             { QStringLiteral("#ffffff"), 0xFFFFFF },
             { QStringLiteral("+12345"), 0x012345 }, // the number reader takes a sign
             { QStringLiteral("-00000"), 0 },
             { QStringLiteral("-00001"), std::nullopt },
             { QStringLiteral("+-1234"), std::nullopt },
             { QStringLiteral("#abc"), std::nullopt },
             { QStringLiteral("##1a2b3c"), std::nullopt },
             { QStringLiteral("1a2b3c\n"), std::nullopt },
             { QStringLiteral("#1a2b3g"), std::nullopt },
             { QStringLiteral("# 1a2b3c"), std::nullopt },
             { QStringLiteral("#1a2b3c4"), std::nullopt },
             { QStringLiteral("#"), std::nullopt },
             { QString(), std::nullopt },
             { QStringLiteral("1a2b3\u00e9"), std::nullopt },
         }) {
        const std::optional<Color> color = fromHex(text);
        // The assertion guards the dereferences below, and a failure here ends the whole test, so
        // later rows do not run.
        ASSERT_EQ(color.has_value(), rgb.has_value()) << text.toStdString();
        if (!rgb)
            continue;
        // Shifting by 16 isolates the red byte: 0x1A2B3C gives 0x1A, or 26, and so 26 / 255.
        EXPECT_DOUBLE_EQ(color->red, ((*rgb >> 16) & 0xFF) / 255.0) << text.toStdString();
        EXPECT_DOUBLE_EQ(color->green, ((*rgb >> 8) & 0xFF) / 255.0) << text.toStdString();
        EXPECT_DOUBLE_EQ(color->blue, (*rgb & 0xFF) / 255.0) << text.toStdString();
        EXPECT_EQ(color->alpha, 1) << text.toStdString();
    }
}

TEST(HexColor, WritesCapitalsWithClampingAndRounding)
{
    struct Case { Color color; const char* text; };
    // Out-of-range components are clamped before scaling, and NaN is written as 00. In that row
    // 0.1 becomes 25.5 and rounds to 26, which is 1A. Alpha has no place in the text, so 0.3
    // leaves no trace.
    for (const auto& [color, text] : std::initializer_list<Case> {
             { { 0.5, 0.5, 0.5 }, "#808080" }, // 127.5 rounds away from zero
             { { 1.7, 0, 0 }, "#FF0000" },
             { { -0.2, 0.0, 1.0 }, "#0000FF" },
             { { std::nan(""), 0.1, 0.2 }, "#001A33" },
             { { 26 / 255.0, 43 / 255.0, 60 / 255.0, 0.3 }, "#1A2B3C" },
         })
        EXPECT_EQ(hexString(color).toStdString(), text);
}

TEST(HexColor, WrittenTextReadsBackToTheSameText)
{
    // The optional is dereferenced unchecked, so each literal listed must be readable, and it must
    // be in capitals to match the output.
    for (const char* text : { "#1A2B3C", "#00FF80", "#FFFFFF", "#000000" })
        EXPECT_EQ(hexString(*fromHex(QString::fromLatin1(text))).toStdString(), text);
}
