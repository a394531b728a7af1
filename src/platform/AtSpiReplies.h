#pragma once
#include "platform/AtSpiObject.h"

#include <QDBusMessage>
#include <optional>
#include <vector>

namespace pixoranda::AtSpiReplies {

// Readers of the reply shapes the accessibility bus uses. Each gives none for an error reply or a
// reply of another shape, so a misbehaving application reads as one that offers nothing.
std::optional<std::vector<AtSpiObject>> objectList(const QDBusMessage& reply); // a(so)
std::optional<QRect> rect(const QDBusMessage& reply);                         // (iiii)
std::optional<std::uint64_t> states(const QDBusMessage& reply);               // au
std::optional<std::uint32_t> unsignedNumber(const QDBusMessage& reply);       // u
std::optional<QString> string(const QDBusMessage& reply);                     // s
std::optional<QString> stringProperty(const QDBusMessage& reply);             // v holding s
std::optional<bool> boolean(const QDBusMessage& reply);                       // b
std::optional<std::vector<QString>> actionNames(const QDBusMessage& reply);   // a(sss): the names

// True when the error says the object lacks the interface, method or property asked for, as
// opposed to an application that did not answer.
bool isUnsupported(const QDBusMessage& reply);

}
