/*
 * Builds a folder of chosen service files and a bus configuration that points to it, giving up
 * with an empty path at the first step that fails.
 */
#include "support/BusConfiguration.h"

#include <QDir>
#include <QFile>

namespace pixoranda::test {

namespace {

// Where the machine's packages install their session services.
const QString installedServices = QStringLiteral("/usr/share/dbus-1/services");

}

QString writeBusConfiguration(const QString& folder, const QStringList& services)
{
    const QString serviceFolder = folder + QStringLiteral("/services");
    if (!QDir().mkpath(serviceFolder))
        return {};
    for (const QString& service : services) {
        const QString file = QLatin1Char('/') + service + QStringLiteral(".service");
        // QFile::copy never overwrites, so a service listed twice, or a folder already used for
        // it, fails here just as a missing service does.
        if (!QFile::copy(installedServices + file, serviceFolder + file))
            return {};
    }
    QFile templateFile(QStringLiteral(PIXORANDA_TEST_BUS_CONFIGURATION));
    if (!templateFile.open(QIODevice::ReadOnly))
        return {};
    const QByteArray configuration = templateFile.readAll().replace("@SERVICE_DIR@", serviceFolder.toUtf8());
    const QString path = folder + QStringLiteral("/bus.conf");
    QFile file(path);
    // QFile buffers what it is given, so a full disk may show only at the flush.
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration) != configuration.size() || !file.flush())
        return {};
    return path;
}

}
