/*
 * Converts geometry, UUIDs and strings to and from their stored JSON forms. The readers check the
 * shape first and throw JsonError on a mismatch, and rectangles are built from the point and size
 * converters.
 */
#include "model/Json.h"

#include <cctype>

namespace pixoranda {

namespace {

std::pair<double, double> numberPair(const Json& j, const char* what)
{
    // The length must be exactly two: [1, 2, 3] is refused, not cut short.
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        throw JsonError(std::string("expected ") + what + " as an array of two numbers");
    return { j[0].get<double>(), j[1].get<double>() };
}

}

void to_json(Json& j, const Point& p) { j = Json::array({ p.x, p.y }); }
void from_json(const Json& j, Point& p)
{
    const auto [x, y] = numberPair(j, "a point");
    p = { x, y };
}

void to_json(Json& j, const Size& s) { j = Json::array({ s.width, s.height }); }
void from_json(const Json& j, Size& s)
{
    const auto [w, h] = numberPair(j, "a size");
    s = { w, h };
}

void to_json(Json& j, const Rect& r) { j = Json::array({ Json(r.origin), Json(r.size) }); }
void from_json(const Json& j, Rect& r)
{
    // [[10, 20], [30, 40]] passes, while the flat [10, 20, 30, 40] fails here on its length. The
    // inner pairs are checked by the point and size readers.
    if (!j.is_array() || j.size() != 2)
        throw JsonError("expected a rectangle as [[x, y], [width, height]]");
    r = Rect(j[0].get<Point>(), j[1].get<Size>());
}

std::string uuidString(const QUuid& id)
{
    // QUuid writes lower-case digits, so the stored upper-case form needs the conversion.
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::optional<QUuid> parseUuid(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    // The form is checked by hand because QUuid::fromString reports failure only as a null UUID,
    // which is also what an all-zero text gives. The groups 8-4-4-4-12 put the hyphens at 8, 13,
    // 18 and 23.
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters: std::isxdigit is undefined for negative char values, which non-ASCII
        // bytes can have.
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
    }
    return QUuid::fromString(QLatin1String(text.data(), qsizetype(text.size())));
}

Json uuidJson(const QUuid& id) { return uuidString(id); }

QUuid uuidFromJson(const Json& j)
{
    if (!j.is_string())
        throw JsonError("expected a UUID string");
    const std::optional<QUuid> id = parseUuid(j.get_ref<const std::string&>());
    if (!id)
        throw JsonError("expected a UUID, got \"" + j.get<std::string>() + "\"");
    return *id;
}

QString qstringFromJson(const Json& j)
{
    if (!j.is_string())
        throw JsonError("expected a string");
    return QString::fromStdString(j.get_ref<const std::string&>());
}

Json jsonFromQString(const QString& s) { return s.toStdString(); }

}
