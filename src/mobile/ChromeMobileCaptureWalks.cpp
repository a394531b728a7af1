#include "mobile/ChromeMobileCapture.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <deque>

namespace pixoranda {

namespace {

constexpr int webAreaBudget = 3000;
constexpr int webAreaMaxParentDepth = 29;
constexpr double minimumWebAreaSide = 20;
constexpr int deviceListBudget = 8000;
constexpr int deviceListMaxParentDepth = 39;
const QString webAreaRole = QStringLiteral("AXWebArea");
const QString menuBarRole = QStringLiteral("AXMenuBar");
const QString iPhonePrefix = QStringLiteral("iPhone");

bool isIn(std::span<const std::string_view> names, const QString& name)
{
    return std::ranges::any_of(names, [&](std::string_view candidate) { return name == QLatin1String(candidate); });
}

// Breadth first from the root, at most `budget` elements read (the root counts), each with the
// attributes of `set`. `visit` sees each element's attributes (none when they could not be read)
// and its depth, and says whether its children are walked. Children are announced to the source
// as they are queued, so a source that pipelines its reads has them under way before they are
// visited.
template <typename Visit>
void walkBreadthFirst(AXTreeSource& source, AXElement root, int budget, AXAttributeSet set, Visit visit)
{
    source.beginWalk();
    std::deque<std::pair<AXElement, int>> queue { { root, 0 } };
    for (int visited = 0; !queue.empty() && visited < budget; ++visited) {
        const auto [element, depth] = queue.front();
        queue.pop_front();
        const std::optional<AXAttributes> attributes = source.readSelected(element, set);
        if (!visit(element, attributes, depth) || !attributes || !attributes->children)
            continue;
        const std::vector<AXElement>& children = *attributes->children;
        source.prefetchSelected(children, set);
        for (AXElement child : children)
            queue.emplace_back(child, depth + 1);
    }
}

bool startsWith(const std::optional<QString>& text, std::string_view prefix)
{
    return text && text->startsWith(QLatin1String(prefix));
}

// A device entry with its name, the first of its labels that begins with "iPhone", read on the
// same walk that found it.
struct IPhoneItem {
    AXElement element;
    QString name;
};

// The walks of the device list test labels of elements of a few roles only: the walk reads roles
// and children, and the labels of the elements whose role may match are read afterwards, all asked
// at once. The order found and the budget are those of one walk that read everything.
std::vector<std::pair<AXElement, AXAttributes>> labelledOfRoles(AXTreeSource& source, AXElement root, int budget,
                                                                std::span<const std::string_view> roles)
{
    std::vector<AXElement> candidates;
    walkBreadthFirst(source, root, budget, AXAttributeSet::structure,
        [&](AXElement element, const std::optional<AXAttributes>& attributes, int depth) {
            if (!attributes || attributes->role == menuBarRole)
                return false;
            if (isIn(roles, attributes->role.value_or(QString())))
                candidates.push_back(element);
            return depth <= deviceListMaxParentDepth;
        });
    source.prefetchSelected(candidates, AXAttributeSet::labels);
    std::vector<std::pair<AXElement, AXAttributes>> labelled;
    for (AXElement candidate : candidates)
        if (std::optional<AXAttributes> attributes = source.readSelected(candidate, AXAttributeSet::labels))
            labelled.emplace_back(candidate, std::move(*attributes));
    return labelled;
}

std::vector<IPhoneItem> iPhoneItems(AXTreeSource& source, AXElement root, int budget, std::span<const std::string_view> roles)
{
    std::vector<IPhoneItem> items;
    for (const auto& [element, attributes] : labelledOfRoles(source, root, budget, roles)) {
        if (!isIn(roles, attributes.role.value_or(QString())))
            continue;
        const std::vector<QString> labels = ChromeMobileCapture::axLabels(attributes);
        const auto name = std::ranges::find_if(labels, [](const QString& label) { return label.startsWith(iPhonePrefix); });
        if (name != labels.end())
            items.push_back({ element, *name });
    }
    return items;
}

}

ChromeMobileCapture::WebAreas ChromeMobileCapture::findWebAreas(AXTreeSource& source, AXElement root)
{
    std::vector<WebArea> areas;
    walkBreadthFirst(source, root, webAreaBudget, AXAttributeSet::structure,
        [&](AXElement element, const std::optional<AXAttributes>& attributes, int depth) {
        if (!attributes || attributes->role != webAreaRole)
            return depth <= webAreaMaxParentDepth;
        const std::optional<Rect> frame = source.frame(element);
        if (frame && frame->width() > minimumWebAreaSide && frame->height() > minimumWebAreaSide)
            areas.push_back({ element, *frame, source.url(element) });
        return false;
    });
    return splitWebAreas(areas);
}

ChromeMobileCapture::WebAreas ChromeMobileCapture::splitWebAreas(std::span<const WebArea> areas)
{
    WebAreas split;
    for (const WebArea& area : areas) {
        if (startsWith(area.url, devToolsAppPrefix) && !split.devTools)
            split.devTools = area;
        if (startsWith(area.url, devToolsPrefix))
            continue;
        const double size = area.frame.width() * area.frame.height();
        if (!split.page || size > split.page->frame.width() * split.page->frame.height())
            split.page = area;
    }
    return split;
}

std::optional<QString> ChromeMobileCapture::axStringAttribute(const AXAttributes& attributes, std::string_view name)
{
    if (name == "AXRole")
        return attributes.role;
    if (name == "AXTitle")
        return attributes.title;
    if (name == "AXDescription")
        return attributes.description;
    if (name == "AXValue")
        return attributes.value;
    // Nothing on the accessibility bus corresponds to "AXHelp".
    return std::nullopt;
}

std::vector<QString> ChromeMobileCapture::axLabels(const AXAttributes& attributes)
{
    std::vector<QString> labels;
    for (std::string_view name : axLabelAttributes) {
        const QString text = axStringAttribute(attributes, name).value_or(QString()).trimmed();
        if (!text.isEmpty())
            labels.push_back(text);
    }
    return labels;
}

std::vector<QString> ChromeMobileCapture::axLabels(AXTreeSource& source, AXElement element)
{
    const std::optional<AXAttributes> attributes = source.readAttributes(element);
    return attributes ? axLabels(*attributes) : std::vector<QString> {};
}

QString ChromeMobileCapture::frameText(const Rect& frame)
{
    auto whole = [](double value) {
        // Beyond ±2^63 (and for NaN) a conversion to an integer is undefined: print the double.
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(value) && std::fabs(value) < limit)
            return QString::number(static_cast<long long>(value));
        return QString::number(value);
    };
    return whole(frame.width()) + u'×' + whole(frame.height()) + QStringLiteral(" pt at ") + whole(frame.minX()) + u','
        + whole(frame.minY());
}

bool ChromeMobileCapture::isDeviceListControl(const AXAttributes& attributes, std::span<const std::string_view> roles,
                                              std::span<const std::string_view> keywords)
{
    if (!isIn(roles, attributes.role.value_or(QString())))
        return false;
    const std::vector<QString> labels = axLabels(attributes);
    const QString text = QStringList(labels.begin(), labels.end()).join(u' ').toLower();
    if (text.contains(QLatin1String("toggle")))
        return false;
    return std::ranges::any_of(keywords, [&](std::string_view keyword) { return text.contains(QLatin1String(keyword)); });
}

std::vector<AXElement> ChromeMobileCapture::findDeviceListControls(AXTreeSource& source, AXElement root, int budget,
                                                                   std::span<const std::string_view> roles,
                                                                   std::span<const std::string_view> keywords)
{
    std::vector<AXElement> controls;
    for (const auto& [element, attributes] : labelledOfRoles(source, root, budget, roles))
        if (isDeviceListControl(attributes, roles, keywords))
            controls.push_back(element);
    return controls;
}

std::optional<AXElement> ChromeMobileCapture::findDeviceListPopup(AXTreeSource& source, AXElement devToolsArea)
{
    const std::vector<AXElement> controls
        = findDeviceListControls(source, devToolsArea, deviceListBudget, deviceListControlRoles, deviceListKeywords);
    if (controls.empty())
        return std::nullopt;
    return controls.front();
}

std::vector<AXElement> ChromeMobileCapture::findIPhoneItems(AXTreeSource& source, AXElement root, int budget,
                                                            std::span<const std::string_view> roles)
{
    std::vector<AXElement> items;
    for (const IPhoneItem& item : iPhoneItems(source, root, budget, roles))
        items.push_back(item.element);
    return items;
}

std::optional<size_t> ChromeMobileCapture::preferredIPhoneIndex(std::span<const QString> names)
{
    for (std::string_view model : preferredIPhoneModels) {
        const auto found = std::ranges::find_if(names, [&](const QString& name) { return name == QLatin1String(model); });
        if (found != names.end())
            return size_t(found - names.begin());
    }
    const auto anyIPhone = std::ranges::find_if(names, [](const QString& name) { return name.startsWith(iPhonePrefix); });
    if (anyIPhone != names.end())
        return size_t(anyIPhone - names.begin());
    return std::nullopt;
}

std::optional<AXElement> ChromeMobileCapture::pickIPhoneItem(AXTreeSource& source, std::span<const AXElement> roots)
{
    std::vector<std::string_view> firstRootRoles(deviceItemRoles.begin(), deviceItemRoles.end());
    firstRootRoles.insert(firstRootRoles.end(), deviceItemTextRoles.begin(), deviceItemTextRoles.end());
    for (size_t index = 0; index < roots.size(); ++index) {
        const std::span<const std::string_view> roles = index == 0 ? std::span<const std::string_view>(firstRootRoles)
                                                                   : std::span<const std::string_view>(deviceItemRoles);
        const std::vector<IPhoneItem> items = iPhoneItems(source, roots[index], deviceListBudget, roles);
        if (items.empty())
            continue;
        std::vector<QString> names;
        for (const IPhoneItem& item : items)
            names.push_back(item.name);
        const std::optional<size_t> chosen = preferredIPhoneIndex(names);
        return chosen ? std::optional(items[*chosen].element) : std::nullopt;
    }
    return std::nullopt;
}

}
