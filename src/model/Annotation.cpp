#include "model/Annotation.h"

#include <QHashFunctions>

namespace pixoranda {

namespace {

// Magnifier and pop-out styles read leniently inside a mark: a style that is not even an object
// counts as no style, so a damaged one never costs the user the mark.
template <typename Style>
std::optional<Style> lenientStyle(const Json& object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object())
        return std::nullopt;
    return it->get<Style>();
}

size_t hashPoint(Point p, size_t seed) { return qHashMulti(seed, p.x, p.y); }

size_t hashRect(const Rect& r, size_t seed)
{
    const Rect s = r.standardized();
    return qHashMulti(seed, s.origin.x, s.origin.y, s.size.width, s.size.height);
}

template <typename T, typename Hash>
size_t hashOptional(const std::optional<T>& value, size_t seed, Hash hash)
{
    return value ? hash(*value, qHashMulti(seed, true)) : qHashMulti(seed, false);
}

template <typename T>
size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    return hashOptional(value, seed, [](const T& v, size_t s) { return qHashMulti(s, v); });
}

size_t hashImageStyle(const ImageLayerStyle& style, size_t seed)
{
    seed = qHashMulti(seed, style.cornerRadius, style.shadow, style.border, style.opacity);
    seed = hashOptional(style.device, seed, [](DeviceFrame::Kind k, size_t s) { return qHashMulti(s, int(k)); });
    return hashOptional(style.statusBar, seed, [](DeviceFrame::StatusBarMode m, size_t s) { return qHashMulti(s, int(m)); });
}

}

Annotation Annotation::make(AnnotationKind kind, const Rect& frame, AnnotationColor color)
{
    Annotation mark;
    mark.id = QUuid::createUuid();
    mark.kind = kind;
    mark.frame = frame;
    mark.color = color;
    return mark;
}

void to_json(Json& j, const Annotation& mark)
{
    j = Json::object();
    j["id"] = uuidJson(mark.id);
    j["kind"] = mark.kind;
    j["frame"] = mark.frame;
    j["color"] = mark.color;
    putOptional(j, "number", mark.number);
    putOptional(j, "text", mark.text);
    putOptional(j, "tip", mark.tip);
    putOptional(j, "wrapWidth", mark.wrapWidth);
    putOptional(j, "textStyle", mark.textStyle);
    putOptional(j, "colorHex", mark.colorHex);
    putOptional(j, "rotation", mark.rotation);
    putOptional(j, "attachedTo", mark.attachedTo);
    putOptional(j, "imageID", mark.imageID);
    putOptional(j, "imageStyle", mark.imageStyle);
    putOptional(j, "onCanvas", mark.onCanvas);
    putOptional(j, "source", mark.source);
    putOptional(j, "loupe", mark.loupe);
    putOptional(j, "popOut", mark.popOut);
    putOptional(j, "points", mark.points);
    putOptional(j, "weight", mark.weight);
    putOptional(j, "elementLabel", mark.elementLabel);
}

void from_json(const Json& j, Annotation& mark)
{
    Annotation read;
    read.id = requiredField<QUuid>(j, "id");
    read.kind = requiredField<AnnotationKind>(j, "kind");
    read.frame = requiredField<Rect>(j, "frame");
    read.color = requiredField<AnnotationColor>(j, "color");
    read.number = optionalField<std::int64_t>(j, "number");
    read.text = optionalField<QString>(j, "text");
    read.tip = optionalField<Point>(j, "tip");
    read.wrapWidth = optionalField<double>(j, "wrapWidth");
    read.textStyle = optionalField<TextStyle>(j, "textStyle");
    read.colorHex = optionalField<QString>(j, "colorHex");
    read.rotation = optionalField<double>(j, "rotation");
    read.attachedTo = optionalField<QUuid>(j, "attachedTo");
    read.imageID = optionalField<QString>(j, "imageID");
    read.imageStyle = optionalField<ImageLayerStyle>(j, "imageStyle");
    read.onCanvas = optionalField<bool>(j, "onCanvas");
    read.source = optionalField<Rect>(j, "source");
    read.loupe = lenientStyle<LoupeStyle>(j, "loupe");
    read.popOut = lenientStyle<PopOutStyle>(j, "popOut");
    read.points = optionalField<std::vector<Point>>(j, "points");
    read.weight = optionalField<StrokeWeight>(j, "weight");
    read.elementLabel = optionalField<QString>(j, "elementLabel");
    mark = std::move(read);
}

size_t qHash(const Annotation& mark, size_t seed) noexcept
{
    seed = qHashMulti(seed, mark.id, int(mark.kind), int(mark.color));
    seed = hashRect(mark.frame, seed);
    seed = hashOptional(mark.number, seed);
    seed = hashOptional(mark.text, seed);
    seed = hashOptional(mark.tip, seed, hashPoint);
    seed = hashOptional(mark.wrapWidth, seed);
    seed = hashOptional(mark.textStyle, seed);
    seed = hashOptional(mark.colorHex, seed);
    seed = hashOptional(mark.rotation, seed);
    seed = hashOptional(mark.attachedTo, seed);
    seed = hashOptional(mark.imageID, seed);
    seed = hashOptional(mark.imageStyle, seed, hashImageStyle);
    seed = hashOptional(mark.onCanvas, seed);
    seed = hashOptional(mark.source, seed, hashRect);
    seed = hashOptional(mark.loupe, seed);
    seed = hashOptional(mark.popOut, seed);
    seed = hashOptional(mark.points, seed, [](const std::vector<Point>& points, size_t s) {
        for (const Point& p : points)
            s = hashPoint(p, s);
        return qHashMulti(s, points.size());
    });
    seed = hashOptional(mark.weight, seed, [](StrokeWeight w, size_t s) { return qHashMulti(s, int(w)); });
    return hashOptional(mark.elementLabel, seed);
}

}
