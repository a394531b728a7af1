/*
 * Converts sensitive regions to and from JSON and hashes them. Names are written and read through
 * one table, so a kind that was written can be read back.
 */
#include "model/SensitiveRegion.h"

namespace pixoranda {

namespace {

EnumNames<SensitiveRegion::Kind> names() { return SensitiveRegion::kindNames; }

}

std::string_view rawValue(SensitiveRegion::Kind kind) { return enumName(names(), kind); }

std::optional<SensitiveRegion::Kind> sensitiveKindFromRawValue(std::string_view raw) { return enumFromName(names(), raw); }

void to_json(Json& j, const SensitiveRegion& region)
{
    j = Json { { "kind", rawValue(region.kind) }, { "frame", region.frame } };
}

void from_json(const Json& j, SensitiveRegion& region)
{
    if (!j.is_object())
        throw JsonError("expected an object");
    const auto kind = j.find("kind");
    // A null kind is reported the same way as an absent one.
    if (kind == j.end() || kind->is_null())
        throw JsonError("key 'kind': missing");
    // Both fields are parsed before the assignment, so a throw leaves `region` as it was.
    region = { enumFromJson(names(), *kind, "kind"), requiredField<Rect>(j, "frame") };
}

}

size_t std::hash<pixoranda::SensitiveRegion>::operator()(const pixoranda::SensitiveRegion& region) const noexcept
{
    // Frames that standardize to the same rectangle get the same hash.
    const pixoranda::Rect f = region.frame.standardized();
    size_t seed = std::hash<int>()(int(region.kind));
    // The shifts of the running seed make the order of the four numbers count.
    for (const double v : { f.origin.x, f.origin.y, f.size.width, f.size.height })
        seed ^= std::hash<double>()(v) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
}
