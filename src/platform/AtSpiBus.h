#pragma once
#include "platform/AtSpiObject.h"

#include <QDBusConnection>
#include <optional>
#include <vector>

namespace pixoranda {

// The accessibility bus (AT-SPI 2). Its address is asked of org.a11y.Bus on the session bus, and
// the process keeps one private connection to it, shared by every walk: the session bus connection
// of Qt itself is never used for accessibility traffic, so a slow application cannot delay it.
namespace AtSpiBus {

// The connection, made on first use and made again when the bus went away; none when there is no
// session bus or no accessibility bus. Safe from any thread.
std::optional<QDBusConnection> connection();

// The registered applications with their process ids, in the registry's order. Each call waits
// at most `timeoutMs` for its reply; an application whose id cannot be read is left out.
std::vector<AtSpiApplication> applications(const QDBusConnection& bus, int timeoutMs);

}

}
