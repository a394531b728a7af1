#pragma once
#include <QHash>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace pixoranda {

// One accessible object on the accessibility bus: the bus name of the application that serves it
// and its object path. Two references to the same interface element compare equal.
struct AtSpiObject {
    QString service;
    QString path;
    friend bool operator==(const AtSpiObject&, const AtSpiObject&) = default;
};

inline size_t qHash(const AtSpiObject& object, size_t seed = 0)
{
    return qHashMulti(seed, object.service, object.path);
}

// What one pipelined read learnt about an object. Every field is absent when its call failed or
// the object does not offer it; `text` is never asked of a password field.
struct AtSpiNode {
    std::optional<std::uint32_t> role;         // AT-SPI role number
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> accessibleId;
    std::optional<QString> text;               // the Text interface's whole content
    std::optional<std::uint64_t> states;       // AT-SPI state bits, two words as one
    std::optional<QRect> extents;              // screen coordinates, the toolkit's logical pixels
    std::optional<std::vector<AtSpiObject>> children;
};

// An application registered on the accessibility bus.
struct AtSpiApplication {
    AtSpiObject root;
    std::int32_t pid = 0;
};

}
