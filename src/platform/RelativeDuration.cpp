/*
 * Splits a span greedily from weeks down to seconds, passing the remainder on, until it has two
 * parts or meets a zero count after the first.
 */
#include "platform/RelativeDuration.h"

#include <QStringList>
#include <array>

namespace pixoranda {

QString relativeDuration(std::chrono::seconds span)
{
    struct Unit { long long seconds; const char* one; const char* many; };
    static constexpr std::array<Unit, 5> units { {
        { 86400 * 7, "week", "weeks" }, { 86400, "day", "days" }, { 3600, "hour", "hours" }, { 60, "minute", "minutes" },
        { 1, "second", "seconds" },
    } };
    long long left = std::max<long long>(0, span.count());
    QStringList parts;
    for (const Unit& unit : units) {
        const long long count = left / unit.seconds;
        if (count == 0) {
            if (!parts.isEmpty())
                break; // the second unit is the one next to the first: "2 hours", not "2 hours, 5 seconds"
            continue;
        }
        parts << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? unit.one : unit.many));
        // With 90061 seconds, 1 day leaves 3661, 1 hour becomes the second part, and the last 61
        // seconds are dropped, not rounded in.
        left -= count * unit.seconds;
        if (parts.size() == 2)
            break;
    }
    return parts.isEmpty() ? QStringLiteral("0 seconds") : parts.join(QStringLiteral(", "));
}

}
