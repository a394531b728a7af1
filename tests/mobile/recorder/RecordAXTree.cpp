// Writes the element tree of a running application, as the accessibility bus shows it, to a JSON
// file that tests load into a fake tree: the recorded fixtures of tests/mobile come from here.
//   pixoranda-ax-recorder <pid> <output.json>
#include "capture/AtSpiTreeSource.h"

#include <QCoreApplication>
#include <QFile>
#include <deque>
#include <nlohmann/json.hpp>

using namespace pixoranda;
using OrderedJson = nlohmann::ordered_json;

namespace {

// Both limits bound the walk: nodes deeper than this are not queued, and the recording stops at
// `maxNodes`.
constexpr int maxDepth = 60;
constexpr int maxNodes = 20000;

// A missing text leaves its key out, so the fixture can tell it from an empty one.
void putText(OrderedJson& node, const char* key, const std::optional<QString>& text)
{
    if (text)
        node[key] = text->toStdString();
}

}

// Walks the tree breadth first from the application. An element gets its number when it is first
// seen, often as a child before its own node is written, so nodes can refer to later ones.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        fprintf(stderr, "usage: %s <pid> <output.json>\n", argv[0]);
        return 2;
    }
    AtSpiTreeSource source;
    source.setMessagingTimeout(2);
    const std::optional<AXElement> root = source.application(std::atoi(argv[1]));
    if (!root) {
        fprintf(stderr, "no accessible application with that process id\n");
        return 1;
    }
    // An unanswered window list is recorded as empty.
    const std::vector<AXElement> windows = source.windows(*root).value_or(std::vector<AXElement> {});
    OrderedJson nodes = OrderedJson::array();
    std::map<AXElement, int> numbers;
    // Gives the number an element already has, or else the count so far: the first gets 0, the
    // next 1.
    auto number = [&](AXElement element) {
        const auto [found, added] = numbers.try_emplace(element, int(numbers.size()));
        return found->second;
    };
    std::deque<std::pair<AXElement, int>> queue { { *root, 0 } };
    number(*root);
    while (!queue.empty() && int(nodes.size()) < maxNodes) {
        const auto [element, depth] = queue.front();
        queue.pop_front();
        OrderedJson node;
        // An element whose attributes cannot be read is still written, with its id alone.
        node["id"] = number(element);
        const std::optional<AXAttributes> attributes = source.readAttributes(element);
        if (attributes) {
            putText(node, "role", attributes->role);
            putText(node, "subrole", attributes->subrole);
            putText(node, "title", attributes->title);
            putText(node, "description", attributes->description);
            putText(node, "value", attributes->value);
            if (attributes->frame)
                node["frame"] = { attributes->frame->origin.x, attributes->frame->origin.y, attributes->frame->size.width,
                    attributes->frame->size.height };
            if (attributes->role == QLatin1String("AXWebArea"))
                putText(node, "url", source.url(element));
            if (attributes->children) {
                OrderedJson children = OrderedJson::array();
                for (AXElement child : *attributes->children) {
                    // Has to be asked before number() adds the child. An element reached twice is
                    // listed under both parents but queued once, which also ends cycles.
                    const bool known = numbers.contains(child);
                    children.push_back(number(child));
                    if (!known && depth < maxDepth)
                        queue.emplace_back(child, depth + 1);
                }
                node["children"] = children;
            }
        }
        nodes.push_back(node);
    }
    OrderedJson windowNumbers = OrderedJson::array();
    // A window the walk did not reach gets a fresh number here, one without a node.
    for (AXElement window : windows)
        windowNumbers.push_back(number(window));
    // The application is 0 because the root was numbered before anything else.
    const OrderedJson document { { "application", 0 }, { "windows", windowNumbers }, { "nodes", nodes } };
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    file.write(QByteArray::fromStdString(document.dump(1)));
    return 0;
}
