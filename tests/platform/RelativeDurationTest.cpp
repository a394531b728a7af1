/*
 * Checks relativeDuration's text against a table of second counts, from a negative one to over two
 * weeks.
 */
#include "platform/RelativeDuration.h"

#include <gtest/gtest.h>

using namespace pixoranda;

TEST(RelativeDuration, TheTwoLargestUnitsNextToEachOther)
{
    struct Case { long long seconds; const char* text; };
    // 7205 is 2 hours, 0 minutes and 5 seconds: the zero minutes are left out, and the seconds
    // don't take their place.
    for (const auto& [seconds, text] : std::initializer_list<Case> {
             { -5, "0 seconds" }, { 0, "0 seconds" }, { 1, "1 second" }, { 59, "59 seconds" }, { 60, "1 minute" },
             { 61, "1 minute, 1 second" }, { 7500, "2 hours, 5 minutes" }, { 7205, "2 hours" }, { 90000, "1 day, 1 hour" },
             { 1209600 + 86400 * 2, "2 weeks, 2 days" } })
        EXPECT_EQ(relativeDuration(std::chrono::seconds(seconds)), QString::fromUtf8(text)) << seconds;
}
