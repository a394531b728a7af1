/*
 * Holds the fixed facts about each mark kind in one table: JSON name, label, symbol, shortcut
 * letter and three behaviour flags. Forward lookups go through `info`, which indexes by enum
 * value, while reading a raw string searches the rows. The table and the tool groups do not change
 * once built, so returned views and references stay valid.
 */
#include "model/AnnotationKind.h"

namespace pixoranda {

namespace {

struct KindInfo {
    AnnotationKind kind;
    std::string_view raw;
    const char* label;
    const char* symbol;
    char shortcut;
    bool usesColor;
    bool drawsByDragging;
    bool isRotatable;
};

using K = AnnotationKind;
// Rows must follow the enum's order, because `info` does not compare the `kind` column: a row out
// of place would give one kind another's name and flags. The raw strings are what `to_json`
// writes, so altering one makes documents that hold the old string fail to read.
constexpr KindInfo kinds[] = {
    { K::highlight, "highlight", "Highlighter", "highlighter", 'l', true, true, false },
    { K::arrow, "arrow", "Arrow", "arrow.up.right", 'a', true, true, false },
    { K::box, "box", "Rectangle", "rectangle", 'r', true, true, true },
    { K::circle, "circle", "Circle", "circle", 'o', true, true, false },
    { K::pencil, "pencil", "Pencil", "pencil", 'p', true, true, false },
    { K::spotlight, "spotlight", "Spotlight", "light.max", 's', false, true, false },
    { K::popOut, "popOut", "Pop Out", "square.on.square.dashed", 'u', false, true, false },
    { K::redact, "redact", "Hide", "eye.slash", 'h', false, true, false },
    { K::step, "step", "Step", "1.circle", 'n', true, false, false },
    { K::text, "text", "Text", "textformat", 't', true, false, true },
    { K::magnifier, "magnifier", "Magnify", "plus.magnifyingglass", 'm', true, true, false },
    { K::image, "image", "Image", "photo.badge.plus", 'i', true, false, true },
};

const KindInfo& info(AnnotationKind kind) { return kinds[size_t(kind)]; }

}

std::string_view rawValue(AnnotationKind kind) { return info(kind).raw; }

std::optional<AnnotationKind> annotationKindFromRawValue(std::string_view raw)
{
    for (const KindInfo& k : kinds)
        if (k.raw == raw)
            return k.kind;
    return std::nullopt;
}

QString label(AnnotationKind kind) { return QString::fromLatin1(info(kind).label); }
QString symbolName(AnnotationKind kind) { return QString::fromLatin1(info(kind).symbol); }
QString shortcutKey(AnnotationKind kind) { return QString(QChar::fromLatin1(info(kind).shortcut)); }
bool usesColor(AnnotationKind kind) { return info(kind).usesColor; }
bool drawsByDragging(AnnotationKind kind) { return info(kind).drawsByDragging; }
bool isRotatable(AnnotationKind kind) { return info(kind).isRotatable; }

const std::array<std::vector<AnnotationKind>, 2>& toolGroups()
{
    // `image` is in neither group although it has a table row, so code that walks these groups
    // does not meet it.
    static const std::array<std::vector<AnnotationKind>, 2> groups {
        std::vector { K::arrow, K::box, K::circle, K::highlight, K::spotlight, K::popOut, K::step, K::text },
        std::vector { K::redact, K::magnifier, K::pencil },
    };
    return groups;
}

void to_json(Json& j, const AnnotationKind& kind) { j = std::string(rawValue(kind)); }

void from_json(const Json& j, AnnotationKind& kind)
{
    // Checked first so that `get_ref` below is only asked for a string.
    if (!j.is_string())
        throw JsonError("expected a mark kind string");
    const std::optional<AnnotationKind> read = annotationKindFromRawValue(j.get_ref<const std::string&>());
    if (!read)
        throw JsonError("unknown mark kind \"" + j.get<std::string>() + "\"");
    kind = *read;
}

}
