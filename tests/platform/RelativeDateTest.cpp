/*
 * Checks the wording relativeDateText gives for second offsets on both sides of a fixed UTC
 * moment, so the results don't depend on the machine's clock.
 */
#include "platform/RelativeDate.h"

#include <gtest/gtest.h>

using namespace pixoranda;

TEST(RelativeDate, WideUnitsAndNamedForms)
{
    const QDateTime now(QDate(2026, 12, 19), QTime(10, 0), Qt::UTC);
    struct Case {
        qint64 offset;
        const char* text;
    };
    // Part units are dropped, not rounded: 7199 seconds is one short of two hours and still reads
    // "1 hour ago".
    for (const auto& [offset, text] : std::initializer_list<Case> { { 0, "now" }, { -1, "1 second ago" }, { -59, "59 seconds ago" },
             { -60, "1 minute ago" }, { -3600, "1 hour ago" }, { -7199, "1 hour ago" }, { -7200, "2 hours ago" },
             { -86400, "yesterday" }, { -2 * 86400, "2 days ago" }, { -7 * 86400, "last week" }, { -14 * 86400, "2 weeks ago" },
             { -40 * 86400, "last month" }, { -400 * 86400, "last year" }, { 3 * 3600, "in 3 hours" }, { 86400, "tomorrow" } })
        EXPECT_EQ(relativeDateText(now.addSecs(offset), now), QString::fromLatin1(text)) << offset;
}
