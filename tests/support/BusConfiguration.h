#pragma once
#include <QString>
#include <QStringList>

namespace pixoranda::test {

// Writes a session bus configuration of a test's own into `folder` (scripts/test-bus.conf): the
// bus starts only the services named here, by their D-Bus names ("ca.desrt.dconf"), from the
// service files the machine installed for them; nothing else installed for session buses is ever
// started by a call that names it. The configuration file's path; empty when it could not be
// written or a named service is not installed.
QString writeBusConfiguration(const QString& folder, const QStringList& services = {});

}
