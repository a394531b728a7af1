/*
 * Turns the frame's two enums into their stored strings and back. Each enum has one table that its
 * rawValue and strict lookup both read, and the JSON writers go through rawValue. Reading JSON
 * differs: a kind goes through its table, while a status-bar mode is compared with literals so
 * that unknown text still gives a value.
 */
#include "model/DeviceFrame.h"

#include <utility>

namespace pixoranda {

namespace {

constexpr std::pair<DeviceFrame::Kind, std::string_view> kindNames[] = {
    { DeviceFrame::Kind::laptop, "laptop" },
    { DeviceFrame::Kind::phone, "phone" },
    { DeviceFrame::Kind::tablet, "tablet" },
};

constexpr std::pair<DeviceFrame::StatusBarMode, std::string_view> statusBarModeNames[] = {
    { DeviceFrame::StatusBarMode::automatic, "auto" },
    { DeviceFrame::StatusBarMode::on, "on" },
    { DeviceFrame::StatusBarMode::off, "off" },
};

}

std::string_view rawValue(DeviceFrame::Kind kind) { return enumName<DeviceFrame::Kind>(kindNames, kind); }

std::optional<DeviceFrame::Kind> deviceKindFromRawValue(std::string_view raw) { return enumFromName<DeviceFrame::Kind>(kindNames, raw); }

void to_json(Json& j, const DeviceFrame::Kind& kind) { j = rawValue(kind); }

void from_json(const Json& j, DeviceFrame::Kind& kind) { kind = enumFromJson<DeviceFrame::Kind>(kindNames, j, "device kind"); }

std::string_view rawValue(DeviceFrame::StatusBarMode mode) { return enumName<DeviceFrame::StatusBarMode>(statusBarModeNames, mode); }

std::optional<DeviceFrame::StatusBarMode> statusBarModeFromRawValue(std::string_view raw)
{
    return enumFromName<DeviceFrame::StatusBarMode>(statusBarModeNames, raw);
}

void to_json(Json& j, const DeviceFrame::StatusBarMode& mode) { j = rawValue(mode); }

void from_json(const Json& j, DeviceFrame::StatusBarMode& mode)
{
    // The type is checked first because get_ref needs the value to hold a string.
    if (!j.is_string())
        throw JsonError("status-bar mode: expected a string");
    const auto& text = j.get_ref<const std::string&>();
    // "auto" and an unknown "dim" both end as automatic. The two literals repeat the table's
    // spellings, so change them together.
    mode = text == "on" ? DeviceFrame::StatusBarMode::on
        : text == "off" ? DeviceFrame::StatusBarMode::off
                        : DeviceFrame::StatusBarMode::automatic;
}

}
