#include "platform/ReduceMotion.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;
using pixoranda::test::PrivateBus;

namespace {

using Environment = QMap<QString, QString>;

// The desktop's own settings portal: the portal, its GTK backend (a GTK application on the test
// display) and dconf's writer, each started by the test's bus when first named.
const QStringList desktopServices { QStringLiteral("org.freedesktop.portal.Desktop"),
    QStringLiteral("org.freedesktop.impl.portal.desktop.gtk"), QStringLiteral("ca.desrt.dconf") };

bool desktopServicesInstalled()
{
    for (const char* file : { "/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gtk", "/usr/libexec/dconf-service",
             "/usr/share/glib-2.0/schemas/org.gnome.desktop.interface.gschema.xml" })
        if (!QFile::exists(QString::fromLatin1(file)))
            return false;
    return true;
}

QDBusMessage busCall(const char* method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
}

// What the portal answers for the animation setting, once it runs: its first call starts it and
// its backend, however long that takes here.
std::optional<bool> portalAnimations(const QDBusConnection& bus)
{
    QDBusMessage read = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    const QDBusMessage reply = bus.call(read, QDBus::Block, 60000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.canConvert<QDBusVariant>()) // the first version of the interface wraps the value once more
        value = value.value<QDBusVariant>().variant();
    if (value.userType() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

}

// A settings program turns animations off and on through dconf, as the desktop's settings do; the
// portal's GTK backend reads them from GSettings and announces each change. The command the reader
// falls back on cannot tell, so only the portal can turn Reduce Motion on.
TEST(DesktopReduceMotionPortal, TheDesktopsAnimationSettingTurnsReduceMotionOnAndOff)
{
    if (!desktopServicesInstalled())
        GTEST_SKIP() << "the desktop portal, its GTK backend, dconf's writer or the desktop's schemas are not installed";
    qunsetenv("GSETTINGS_BACKEND"); // dconf, as on a desktop
    PrivateBus bus(desktopServices);
    ASSERT_TRUE(bus.isRunning());
    const QString connectionName = QStringLiteral("reduce-motion");
    QDBusConnection connection = bus.connect(connectionName);
    ASSERT_TRUE(connection.isConnected());

    // The portal chooses its backend by the desktop it serves; the GTK backend needs no
    // accessibility bus.
    qDBusRegisterMetaType<Environment>();
    QDBusMessage update = busCall("UpdateActivationEnvironment");
    update << QVariant::fromValue(Environment { { QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME") },
        { QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1") } });
    ASSERT_EQ(connection.call(update).type(), QDBusMessage::ReplyMessage);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    const auto setAnimations = [&](const char* value) {
        QProcess gsettings;
        gsettings.setProcessEnvironment(environment);
        gsettings.start(QStringLiteral("gsettings"), { QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                                          QStringLiteral("enable-animations"), QString::fromLatin1(value) });
        return gsettings.waitForFinished(30000) && gsettings.exitStatus() == QProcess::NormalExit && gsettings.exitCode() == 0;
    };
    ASSERT_TRUE(setAnimations("false"));
    ASSERT_EQ(portalAnimations(connection), false);

    {
        DesktopReduceMotion reduceMotion({ .bus = connection, .settingsProgram = test::temporaryHome() + QStringLiteral("/nowhere/gsettings") });
        const auto becomes = [&](bool on) { return QTest::qWaitFor([&] { return reduceMotion.isOn() == on; }, 10000); };
        EXPECT_TRUE(becomes(true));
        QSignalSpy changes(&reduceMotion, &ReduceMotion::changed);
        ASSERT_TRUE(setAnimations("true"));
        EXPECT_TRUE(becomes(false));
        ASSERT_TRUE(setAnimations("false"));
        EXPECT_TRUE(becomes(true));
        EXPECT_EQ(changes.count(), 2);
    }
    connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(connectionName);
}
