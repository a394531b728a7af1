// The desktop portal's settings on the session bus the test runs share, started by that bus when
// the application first asks for them: it answers the animation setting as a desktop does (on) and
// "not found" for every other one, so that the application under test learns its setting without
// starting the `gsettings` command. A child process started from the application's main thread
// would cost ThreadSanitizer its view of that thread. It ends with the bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>

namespace {

const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

class SettingsPortal final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.portal.Settings\">"
                              "<method name=\"Read\"><arg type=\"s\" name=\"namespace\" direction=\"in\"/>"
                              "<arg type=\"s\" name=\"key\" direction=\"in\"/><arg type=\"v\" name=\"value\" direction=\"out\"/></method>"
                              "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != settingsInterface
            || message.member() != QStringLiteral("Read"))
            return false;
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() == 2 && arguments[0].toString() == QStringLiteral("org.gnome.desktop.interface")
            && arguments[1].toString() == QStringLiteral("enable-animations")) {
            // As the first version of the interface answers: the value in one variant more.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(true))))));
        } else {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                QStringLiteral("Requested setting not found")));
        }
        return true;
    }
};

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    SettingsPortal portal;
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
        return 1;
    QTimer busGone;
    QObject::connect(&busGone, &QTimer::timeout, &app, [&] {
        if (!bus.isConnected())
            app.quit();
    });
    busGone.start(1000);
    return app.exec();
}
