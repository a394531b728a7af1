/*
 * Gives each retention choice its stored name, its age limit and its menu text, and keeps the
 * choice in the preferences. What is saved is the name, not the enum's number, so the enumerators
 * can be reordered without changing what a stored setting means.
 */
#include "history/ScreenshotRetention.h"

#include "model/Json.h"
#include "platform/Preferences.h"

namespace pixoranda {

std::string_view rawValue(ScreenshotRetention retention)
{
    return enumName<ScreenshotRetention>(screenshotRetentionNames, retention);
}

std::optional<ScreenshotRetention> screenshotRetentionFromRawValue(std::string_view raw)
{
    return enumFromName<ScreenshotRetention>(screenshotRetentionNames, raw);
}

// Callers must take an empty result as "no limit", not as an age of zero. The others are whole
// days or hours in seconds: sevenDays is 7 * 86400 = 604800.
std::optional<std::chrono::seconds> maxAge(ScreenshotRetention retention)
{
    using namespace std::chrono_literals;
    switch (retention) {
    case ScreenshotRetention::oneHour: return 3600s;
    case ScreenshotRetention::oneDay: return 86400s;
    case ScreenshotRetention::sevenDays: return 604800s;
    case ScreenshotRetention::thirtyDays: return 2592000s;
    case ScreenshotRetention::untilCleared: return std::nullopt;
    }
    // Reached only by a value outside the enumeration, which then sets no age limit, as
    // untilCleared does.
    return std::nullopt;
}

QString label(ScreenshotRetention retention)
{
    switch (retention) {
    case ScreenshotRetention::oneHour: return QStringLiteral("1 Hour");
    case ScreenshotRetention::oneDay: return QStringLiteral("1 Day");
    case ScreenshotRetention::sevenDays: return QStringLiteral("7 Days");
    case ScreenshotRetention::thirtyDays: return QStringLiteral("30 Days");
    case ScreenshotRetention::untilCleared: return QStringLiteral("Until I Clear It");
    }
    return {};
}

namespace ScreenshotRetentionSetting {

ScreenshotRetention stored(const Preferences& preferences)
{
    const std::optional<QString> text = preferences.stringValue(QString::fromLatin1(key));
    if (!text)
        return ScreenshotRetention::oneDay;
    // A name that matches no choice falls back to oneDay, while "sevenDays" comes back as
    // sevenDays.
    return screenshotRetentionFromRawValue(text->toStdString()).value_or(ScreenshotRetention::oneDay);
}

ScreenshotRetention stored() { return stored(Preferences::shared()); }

void store(Preferences& preferences, ScreenshotRetention retention)
{
    const std::string_view raw = rawValue(retention);
    // The length is passed along because a string_view does not promise a terminating zero.
    preferences.setString(QString::fromLatin1(key), QString::fromLatin1(raw.data(), qsizetype(raw.size())));
}

void store(ScreenshotRetention retention) { store(Preferences::shared(), retention); }

}

}
