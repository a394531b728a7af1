#pragma once
#include "model/Json.h"

#include <array>
#include <functional>

namespace pixoranda {

// A stretch of a capture that looks sensitive, found when the shot is taken and turned into redact
// marks only when the user (or the agent) asks to hide sensitive info.
struct SensitiveRegion {
    enum class Kind { email, card, ip, secret, password };
    static constexpr std::array<std::pair<Kind, std::string_view>, 5> kindNames { {
        { Kind::email, "email" }, { Kind::card, "card" }, { Kind::ip, "ip" }, { Kind::secret, "secret" },
        { Kind::password, "password" },
    } };

    Kind kind = Kind::secret;
    Rect frame; // unit coordinates of the capture

    friend bool operator==(const SensitiveRegion&, const SensitiveRegion&) = default;
};

std::string_view rawValue(SensitiveRegion::Kind kind);
std::optional<SensitiveRegion::Kind> sensitiveKindFromRawValue(std::string_view raw);

void to_json(Json& j, const SensitiveRegion& region);
void from_json(const Json& j, SensitiveRegion& region); // throws JsonError

}

template <>
struct std::hash<pixoranda::SensitiveRegion> {
    size_t operator()(const pixoranda::SensitiveRegion& region) const noexcept;
};
