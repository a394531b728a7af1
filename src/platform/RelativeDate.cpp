/*
 * Words the distance between two dates by the largest unit that fits into it whole, dropping the
 * remainder, with the sign choosing past or future.
 */
#include "platform/RelativeDate.h"

#include <array>
#include <cstdlib>

namespace pixoranda {

namespace {

struct Unit {
    const char* name;
    qint64 seconds;
    const char* past;   // the named form of one unit back, if any
    const char* future; // and of one unit ahead
};

// Largest first, because the loop stops at the first unit that fits. Months are 30 days and years
// 365, so 364 days ahead give "in 12 months".
constexpr std::array<Unit, 7> units { {
    { "year", 365 * 86400, "last year", "next year" },
    { "month", 30 * 86400, "last month", "next month" },
    { "week", 7 * 86400, "last week", "next week" },
    { "day", 86400, "yesterday", "tomorrow" },
    { "hour", 3600, nullptr, nullptr },
    { "minute", 60, nullptr, nullptr },
    { "second", 1, nullptr, nullptr },
} };

}

QString relativeDateText(const QDateTime& date, const QDateTime& now)
{
    const qint64 delta = now.secsTo(date);
    const qint64 distance = std::llabs(delta);
    if (distance == 0)
        return QStringLiteral("now");
    for (const Unit& unit : units) {
        const qint64 count = distance / unit.seconds;
        if (count == 0)
            continue;
        // Elapsed seconds decide, not the calendar: 47 hours back is "yesterday", while 23 hours
        // back is "23 hours ago" even across midnight.
        if (count == 1 && unit.past)
            return QString::fromLatin1(delta < 0 ? unit.past : unit.future);
        const QString amount = QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(unit.name)
            + (count == 1 ? QString() : QStringLiteral("s"));
        return delta < 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

}
