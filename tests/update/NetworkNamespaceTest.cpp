#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Runs `ip` inside the namespace of the process `pid`.
bool inNamespace(qint64 pid, const QStringList& command)
{
    QProcess ip;
    ip.start(QStringLiteral("nsenter"), QStringList { QStringLiteral("-t"), QString::number(pid), QStringLiteral("-n"), QStringLiteral("ip") } + command);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

}

// The real network monitor in a network namespace of its own, whose only way out is a veth pair:
// adding the default route is a return of the network and asks for one check; removing it asks
// for none; adding it again asks for one more.
TEST(UpdateNetwork, EachReturnOfTheDefaultRouteAsksForOneCheck)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a network namespace with its own links needs root";
    for (const char* tool : { "unshare", "nsenter", "ip" })
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()
            && QStandardPaths::findExecutable(QString::fromLatin1(tool), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") }).isEmpty())
            GTEST_SKIP() << tool << " is not installed";

    QProcess watch;
    // No system bus in there, so the monitor reads the kernel's routes.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.insert(QStringLiteral("PATH"), environment.value(QStringLiteral("PATH")) + QStringLiteral(":/usr/sbin:/sbin"));
    watch.setProcessEnvironment(environment);
    watch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watch.start(QStringLiteral("unshare"), { QStringLiteral("-n"), QStringLiteral(PIXORANDA_NETWORK_WATCH) });
    ASSERT_TRUE(watch.waitForStarted(10000));
    // The monitor may say "online" again when routes change while it is online: the controller
    // ignores that, and so does the record.
    QStringList lines;
    const auto saw = [&](const QStringList& expected) {
        return QTest::qWaitFor([&] {
            watch.waitForReadyRead(50);
            while (watch.canReadLine()) {
                const QString line = QString::fromUtf8(watch.readLine()).trimmed();
                if (lines.isEmpty() || lines.last() != line)
                    lines << line;
            }
            return lines == expected;
        }, 10000);
    };
    const auto finish = [&] {
        watch.kill();
        watch.waitForFinished(5000);
    };
    // The start's own check, then the first report, which is no return.
    if (!saw({ QStringLiteral("check 1"), QStringLiteral("offline") })) {
        finish();
        FAIL() << lines.join(QLatin1Char('|')).toStdString();
    }
    const qint64 pid = watch.processId();
    ASSERT_TRUE(inNamespace(pid, { "link", "add", "veth0", "type", "veth", "peer", "name", "veth1" }));
    ASSERT_TRUE(inNamespace(pid, { "addr", "add", "10.213.0.1/24", "dev", "veth0" }));
    ASSERT_TRUE(inNamespace(pid, { "link", "set", "veth1", "up" }));
    ASSERT_TRUE(inNamespace(pid, { "link", "set", "veth0", "up" }));
    ASSERT_TRUE(inNamespace(pid, { "route", "add", "default", "via", "10.213.0.2", "dev", "veth0" }));
    EXPECT_TRUE(saw({ "check 1", "offline", "online", "check 2" })) << lines.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(inNamespace(pid, { "route", "del", "default" }));
    EXPECT_TRUE(saw({ "check 1", "offline", "online", "check 2", "offline" })) << lines.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(inNamespace(pid, { "route", "add", "default", "via", "10.213.0.2", "dev", "veth0" }));
    EXPECT_TRUE(saw({ "check 1", "offline", "online", "check 2", "offline", "online", "check 3" }))
        << lines.join(QLatin1Char('|')).toStdString();
    finish();
}
