#include "model/UIElementSnapshot.h"

#include "model/CaptureRects.h"

#include <QSet>
#include <algorithm>
#include <array>

namespace pixoranda {

namespace {

// Containers that cover whole windows or panes: a click means something inside them.
const QSet<QString>& skippedRoles()
{
    static const QSet<QString> roles { "AXApplication", "AXSplitGroup", "AXLayoutArea" };
    return roles;
}

// Elements that are usually the label or picture of a control rather than the control itself.
constexpr std::array<QStringView, 4> genericRoles { u"AXStaticText", u"AXImage", u"AXGroup", u"AXUnknown" };

const QSet<QString>& interactiveRoles()
{
    static const QSet<QString> roles {
        "AXButton", "AXLink", "AXCheckBox", "AXRadioButton", "AXPopUpButton", "AXMenuButton",
        "AXMenuItem", "AXMenuBarItem", "AXComboBox", "AXTextField", "AXTextArea", "AXSlider",
        "AXTab", "AXDisclosureTriangle", "AXIncrementor", "AXSegmentedControl", "AXColorWell",
    };
    return roles;
}

// Rect::contains, inlined for the hit pass over up to 8000 frames per pointer move: the far edges
// are outside, a negative size describes the standardised rectangle, and an empty or null frame
// (zero size, infinite origin) or a NaN contains nothing, since every comparison then fails.
inline bool frameContains(const Rect& frame, Point p)
{
    double x0 = frame.origin.x, x1 = x0 + frame.size.width;
    double y0 = frame.origin.y, y1 = y0 + frame.size.height;
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1;
}

bool isGeneric(const QString& role)
{
    return std::find(genericRoles.begin(), genericRoles.end(), role) != genericRoles.end();
}

// Whether `candidate` should replace `best` as the hit: the front layer first, then the smaller
// element, then the deeper one; a complete tie keeps the earlier element.
bool beats(const UIElementSnapshot& candidate, const UIElementSnapshot& best)
{
    if (candidate.layer != best.layer)
        return candidate.layer < best.layer;
    const double candidateArea = candidate.frame.width() * candidate.frame.height();
    const double bestArea = best.frame.width() * best.frame.height();
    if (candidateArea != bestArea)
        return candidateArea < bestArea;
    return candidate.depth > best.depth;
}

// An element's id is its index in the walk's record, so a parent is first looked for there; a list
// put together otherwise is searched.
const UIElementSnapshot* parentOf(std::span<const UIElementSnapshot> elements, const UIElementSnapshot& element)
{
    if (!element.parent)
        return nullptr;
    const int id = *element.parent;
    if (id >= 0 && std::size_t(id) < elements.size() && elements[std::size_t(id)].id == id)
        return &elements[std::size_t(id)];
    const auto it = std::find_if(elements.begin(), elements.end(), [id = *element.parent](const UIElementSnapshot& e) { return e.id == id; });
    return it == elements.end() ? nullptr : &*it;
}

constexpr int promotionSteps = 3;
constexpr double sameFrameTolerance = 0.002;

const UIElementSnapshot* promoted(std::span<const UIElementSnapshot> elements, const UIElementSnapshot& hit)
{
    if (!isGeneric(hit.role))
        return &hit;
    const UIElementSnapshot* ancestor = &hit;
    for (int step = 0; step < promotionSteps; ++step) {
        ancestor = parentOf(elements, *ancestor);
        if (!ancestor)
            break;
        if (interactiveRoles().contains(ancestor->role))
            return ancestor;
    }
    return &hit;
}

QString spacedWords(QStringView name)
{
    QString words;
    words.reserve(name.size() * 2);
    for (const QChar c : name) {
        if (c.isUpper() && !words.isEmpty())
            words += QLatin1Char(' ');
        words += c;
    }
    return words;
}

}

QString UIElementSnapshot::roleName() const
{
    if (subrole == u"AXSecureTextField")
        return QStringLiteral("Password Field");
    if (subrole == u"AXSearchField")
        return QStringLiteral("Search Field");
    const QStringView name = role.startsWith(u"AX") ? QStringView(role).sliced(2) : QStringView(role);
    if (name == u"StaticText")
        return QStringLiteral("Text");
    if (name == u"PopUpButton")
        return QStringLiteral("Pop-up Button");
    if (name == u"WebArea")
        return QStringLiteral("Web Page");
    return spacedWords(name);
}

std::optional<UIElementSnapshot> UIElementSnapshot::elementAtPoint(std::span<const UIElementSnapshot> elements, Point point,
                                                                   int levels)
{
    const UIElementSnapshot* best = nullptr;
    for (const UIElementSnapshot& element : elements) {
        if (!frameContains(element.frame, point) || skippedRoles().contains(element.role))
            continue;
        if (!best || beats(element, *best))
            best = &element;
    }
    if (!best)
        return std::nullopt;

    return climbed(elements, *promoted(elements, *best), levels);
}

UIElementSnapshot UIElementSnapshot::climbed(std::span<const UIElementSnapshot> elements, const UIElementSnapshot& element,
                                             int levels)
{
    const UIElementSnapshot* chosen = &element;
    // A chain longer than the list goes round in a circle (an element listed as its own
    // ancestor); where the frames match, such steps cost nothing and the climb would never end.
    std::size_t steps = 0;
    for (int remaining = levels; remaining > 0 && steps < elements.size(); ++steps) {
        const UIElementSnapshot* parent = parentOf(elements, *chosen);
        if (!parent)
            break;
        if (!rectsNearlyEqual(parent->frame, chosen->frame, sameFrameTolerance))
            --remaining;
        chosen = parent;
    }
    return *chosen;
}

void to_json(Json& j, const UIElementSnapshot& e)
{
    j = Json::object();
    j["id"] = e.id;
    putOptional(j, "parent", e.parent);
    j["role"] = jsonFromQString(e.role);
    putOptional(j, "subrole", e.subrole);
    putOptional(j, "title", e.title);
    putOptional(j, "elementDescription", e.elementDescription);
    putOptional(j, "value", e.value);
    putOptional(j, "identifier", e.identifier);
    j["isEnabled"] = e.isEnabled;
    j["frame"] = e.frame;
    j["layer"] = e.layer;
    j["depth"] = e.depth;
}

void from_json(const Json& j, UIElementSnapshot& e)
{
    e = UIElementSnapshot {
        .id = requiredField<int>(j, "id"),
        .parent = optionalField<int>(j, "parent"),
        .role = requiredField<QString>(j, "role"),
        .subrole = optionalField<QString>(j, "subrole"),
        .title = optionalField<QString>(j, "title"),
        .elementDescription = optionalField<QString>(j, "elementDescription"),
        .value = optionalField<QString>(j, "value"),
        .identifier = optionalField<QString>(j, "identifier"),
        .isEnabled = requiredField<bool>(j, "isEnabled"),
        .frame = requiredField<Rect>(j, "frame"),
        .layer = requiredField<int>(j, "layer"),
        .depth = requiredField<int>(j, "depth"),
    };
}

}

size_t std::hash<pixoranda::UIElementSnapshot>::operator()(const pixoranda::UIElementSnapshot& e) const noexcept
{
    size_t seed = 0;
    auto mix = [&seed](size_t h) { seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
    auto mixText = [&](const std::optional<QString>& s) { mix(s ? qHash(*s) : 0x5bd1e995u); };
    const pixoranda::Rect f = e.frame.standardized();
    mix(std::hash<int>()(e.id));
    mix(e.parent ? std::hash<int>()(*e.parent) : 0x27d4eb2du);
    mix(qHash(e.role));
    mixText(e.subrole);
    mixText(e.title);
    mixText(e.elementDescription);
    mixText(e.value);
    mixText(e.identifier);
    mix(e.isEnabled);
    for (const double v : { f.origin.x, f.origin.y, f.size.width, f.size.height })
        mix(std::hash<double>()(v));
    mix(std::hash<int>()(e.layer));
    mix(std::hash<int>()(e.depth));
    return seed;
}
