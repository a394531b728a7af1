/*
 * Checks the pure functions that turn a stored shot offset and shot size into the text, the
 * limited value and the enabled state of buttons, using tables of edge cases and no widgets.
 */
#include "inspector/ScreenshotSectionValues.h"

#include <gtest/gtest.h>

namespace pixoranda::test {

TEST(ScreenshotSectionValues, PositionIsCentredOnlyAtExactlyZero)
{
    struct Case {
        Size offset;
        const char* text;
    };
    // Halves round away from zero: 12.5 gives 13 and -2.5 gives -3. An offset of 0.001 reads "0, 0
    // pt" and can still be recentred, because the test for centred uses the stored value and not
    // the rounded one.
    for (const auto& [offset, text] : std::initializer_list<Case> {
             { { 0, 0 }, "Centred" },
             { { 12.5, -3.4 }, "13, -3 pt" },
             { { -2.5, 0.4 }, "-3, 0 pt" },
             { { 0.001, 0 }, "0, 0 pt" },
         }) {
        EXPECT_EQ(ScreenshotSectionValues::positionText(offset), QString::fromUtf8(text)) << offset.width << "," << offset.height;
        EXPECT_EQ(ScreenshotSectionValues::canRecentre(offset), offset != Size {});
    }
}

TEST(ScreenshotSectionValues, SizeIsLimitedAndFullSizeOnlyBelowTheThreshold)
{
    struct Case {
        std::optional<double> stored;
        double shown;
        const char* percent;
        bool fullSizeEnabled;
    };
    // Sizes are held to 0.25 to 1. Both 0.996 and 1.3 count as full already, while 0.994 still
    // offers the button.
    for (const auto& [stored, shown, percent, fullSizeEnabled] : std::initializer_list<Case> {
             { std::nullopt, 1, "100%", false },
             { 0.5, 0.5, "50%", true },
             { 0.2, 0.25, "25%", true },
             { 0.994, 0.994, "99%", true },
             { 0.996, 0.996, "100%", false },
             { 1.3, 1, "100%", false },
         }) {
        EXPECT_EQ(ScreenshotSectionValues::shownShotSize(stored), shown);
        EXPECT_EQ(ScreenshotSectionValues::percentText(ScreenshotSectionValues::shownShotSize(stored)), QString::fromUtf8(percent));
        EXPECT_EQ(ScreenshotSectionValues::canRestoreFullSize(stored), fullSizeEnabled);
    }
}

}
