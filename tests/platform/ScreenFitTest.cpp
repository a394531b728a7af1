/*
 * Checks where ScreenFit::fit puts a window, and how it shrinks both the size and the minimum when
 * the available area less the frame is too small for them. Each row pairs the inputs with the
 * expected rectangle and minimum.
 */
#include "platform/ScreenFit.h"

#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// openbox's frame: 1 at the sides, a 22 title bar, 5 below.
constexpr QMargins openbox(1, 22, 1, 5);

}

TEST(ScreenFit, AWindowNeverAsksForMoreThanItsScreenHas)
{
    struct Case {
        const char* name;
        QSize wanted;
        QSize minimum;
        QRect available;
        QMargins frame;
        ScreenFit::Fitted expected;
    };
    // In the first row the framed window is 902 × 647, so the left gap is (1920 - 902) / 2 = 509
    // and the content starts at 510; vertically it is 216 + 22 = 238.
    for (const Case& c : std::initializer_list<Case> {
             { "room to spare: centred with its frame", { 900, 620 }, { 820, 560 }, { 0, 0, 1920, 1080 }, openbox,
                 { { 510, 238, 900, 620 }, { 820, 560 } } },
             { "no frame known", { 900, 620 }, { 820, 560 }, { 0, 0, 1920, 1080 }, {},
                 { { 510, 230, 900, 620 }, { 820, 560 } } },
             { "800 × 600: the screen less the frame", { 1000, 600 }, { 1000, 600 }, { 0, 0, 800, 600 }, openbox,
                 { { 1, 22, 798, 573 }, { 798, 573 } } },
             { "1024 × 600: only the height is short", { 1000, 600 }, { 1000, 600 }, { 0, 0, 1024, 600 }, openbox,
                 { { 12, 22, 1000, 573 }, { 1000, 573 } } },
             { "a panel along the top, a second screen", { 900, 620 }, { 820, 560 }, { 1920, 24, 800, 576 }, openbox,
                 { { 1921, 46, 798, 549 }, { 798, 549 } } },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenFit::fit(c.wanted, c.minimum, c.available, c.frame), c.expected);
    }
}
