#pragma once
#include <QString>
#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

namespace pixoranda {

class Preferences;

// How long the history keeps screenshots, the user's choice in the history menu.
enum class ScreenshotRetention { oneHour, oneDay, sevenDays, thirtyDays, untilCleared };

inline constexpr std::array<std::pair<ScreenshotRetention, std::string_view>, 5> screenshotRetentionNames { {
    { ScreenshotRetention::oneHour, "oneHour" },
    { ScreenshotRetention::oneDay, "oneDay" },
    { ScreenshotRetention::sevenDays, "sevenDays" },
    { ScreenshotRetention::thirtyDays, "thirtyDays" },
    { ScreenshotRetention::untilCleared, "untilCleared" },
} };

std::string_view rawValue(ScreenshotRetention retention);
std::optional<ScreenshotRetention> screenshotRetentionFromRawValue(std::string_view raw);

// The age past which a screenshot goes; none for untilCleared.
std::optional<std::chrono::seconds> maxAge(ScreenshotRetention retention);
// "1 Hour", "1 Day", "7 Days", "30 Days", "Until I Clear It".
QString label(ScreenshotRetention retention);

namespace ScreenshotRetentionSetting {

inline constexpr const char* key = "screenshotHistoryRetention";

// The stored choice; oneDay when nothing or something unknown is stored.
ScreenshotRetention stored(const Preferences& preferences);
ScreenshotRetention stored();
void store(Preferences& preferences, ScreenshotRetention retention);
void store(ScreenshotRetention retention);

}

}
