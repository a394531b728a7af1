/*
 * Turns a recorded JSON element tree into a FakeAXTree. load() adds the nodes first and links
 * children afterwards, then names the application and its windows, using a map from recorded ids
 * to the tree's own handles that lives only for the call.
 */
#include "support/RecordedTree.h"

#include <QFile>
#include <map>
#include <nlohmann/json.hpp>

namespace pixoranda::test {

namespace {

// A missing key, a null or another non-string gives none, which keeps an absent text apart from an
// empty one.
std::optional<QString> text(const nlohmann::json& node, const char* key)
{
    if (!node.contains(key) || !node[key].is_string())
        return std::nullopt;
    return QString::fromStdString(node[key].get<std::string>());
}

}

std::optional<RecordedTree> RecordedTree::load(const QString& path, std::int32_t pid)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // With exceptions off, malformed JSON comes back as a discarded value, which is_object() turns
    // down.
    const nlohmann::json document = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!document.is_object() || !document.contains("nodes"))
        return std::nullopt;

    RecordedTree recorded;
    std::map<int, AXElement> elements;
    for (const nlohmann::json& node : document["nodes"]) {
        AXAttributes attributes;
        attributes.role = text(node, "role");
        attributes.subrole = text(node, "subrole");
        attributes.title = text(node, "title");
        attributes.description = text(node, "description");
        attributes.value = text(node, "value");
        if (node.contains("frame")) {
            const auto& f = node["frame"];
            attributes.frame = Rect(f[0].get<double>(), f[1].get<double>(), f[2].get<double>(), f[3].get<double>());
        }
        const AXElement element = recorded.tree.add(std::move(attributes));
        recorded.tree.node(element).url = text(node, "url");
        // Every element accepts presses, whatever its role.
        recorded.tree.node(element).pressable = true;
        elements[node["id"].get<int>()] = element;
    }
    // A second pass, because a child's id may belong to a node further down the list; child ids
    // with no node are left out.
    for (const nlohmann::json& node : document["nodes"]) {
        if (!node.contains("children"))
            continue;
        std::vector<AXElement> children;
        for (const nlohmann::json& child : node["children"])
            if (const auto found = elements.find(child.get<int>()); found != elements.end())
                children.push_back(found->second);
        recorded.tree.node(elements.at(node["id"].get<int>())).attributes.children = std::move(children);
    }
    // Unlike a child, the application must be among the nodes: at() throws for an unknown id.
    recorded.application = elements.at(document["application"].get<int>());
    recorded.tree.setApplication(pid, recorded.application);
    for (const nlohmann::json& window : document["windows"]) {
        recorded.windows.push_back(elements.at(window.get<int>()));
        recorded.tree.addWindow(recorded.application, recorded.windows.back());
    }
    return recorded;
}

}
