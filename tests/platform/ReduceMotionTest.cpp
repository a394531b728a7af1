#include "platform/GSettingsCommand.h"
#include "platform/ReduceMotion.h"
#include "support/PrivateBus.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace pixoranda;
using pixoranda::test::PrivateBus;

namespace {

using namespace std::chrono_literals;

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceSchema = QStringLiteral("org.gnome.desktop.interface");

bool gsettingsSet(const char* value)
{
    return QProcess::execute(QStringLiteral("gsettings"),
               { QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                   QString::fromLatin1(value) })
        == 0;
}

// A stand-in for the `gsettings` command: a shell script in the test's home.
QString fakeCommand(const QString& name, const QByteArray& body)
{
    const QString path = test::temporaryHome() + QStringLiteral("/") + name;
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n" + body + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QDBusVariant portalValue(const QVariant& value) { return QDBusVariant(value); }

// The desktop portal's settings on a private bus. It answers Read as the first version of the
// interface does (the value wrapped in one variant more), with an error, or not at all.
class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    enum class Answer { value, notFound, never };

    FakePortal(QDBusConnection bus, Answer answer, QVariant value = {})
        : m_bus(std::move(bus))
        , m_answer(answer)
        , m_value(std::move(value))
    {
    }

    bool publish()
    {
        return m_bus.registerObject(portalPath, this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    void announce(const QString& key, const QVariant& value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        signal << interfaceSchema << key << QVariant::fromValue(portalValue(value));
        m_bus.send(signal);
    }

    QStringList asked;
    QList<QDBusMessage> unanswered;

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key, const QDBusMessage& message)
    {
        asked << nameSpace + QLatin1Char(' ') + key;
        switch (m_answer) {
        case Answer::value: return portalValue(QVariant::fromValue(portalValue(m_value)));
        case Answer::notFound:
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found")));
            break;
        case Answer::never: unanswered << message; break;
        }
        message.setDelayedReply(true);
        return {};
    }

private:
    QDBusConnection m_bus;
    Answer m_answer;
    QVariant m_value;
};

// A private bus with a connection for the reader, and one for a portal when the case has one. The
// bus starts only the installed services named.
struct Desktop {
    explicit Desktop(const QStringList& services = {})
        : bus(services)
    {
    }
    PrivateBus bus;
    QDBusConnection reader = bus.connect(QStringLiteral("reader"));
    QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));

    DesktopReduceMotion::Sources sources(const QString& command, std::chrono::milliseconds timeout = 5s) const
    {
        return { .bus = reader, .settingsProgram = command, .answerTimeout = timeout };
    }
    ~Desktop()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }
};

bool becomes(const ReduceMotion& reduceMotion, bool on)
{
    return QTest::qWaitFor([&] { return reduceMotion.isOn() == on; }, 5000);
}

}

// The desktop's setting through the keyfile backend in the test's own config folder, changed by
// another process as a settings program would. The process's session bus is the test's own, with
// no portal on it: the command decides.
TEST(DesktopReduceMotion, FollowsTheDesktopsAnimationSetting)
{
    const test::PrivateSessionBus session;
    ASSERT_TRUE(session.started());
    qputenv("GSETTINGS_BACKEND", "keyfile");
    ASSERT_TRUE(gsettingsSet("true"));
    DesktopReduceMotion& reduceMotion = DesktopReduceMotion::shared();
    EXPECT_FALSE(reduceMotion.isOn());

    QSignalSpy changes(&reduceMotion, &ReduceMotion::changed);
    ASSERT_TRUE(gsettingsSet("false"));
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_TRUE(changes.takeFirst().at(0).toBool());
    EXPECT_TRUE(reduceMotion.isOn());

    ASSERT_TRUE(gsettingsSet("true"));
    ASSERT_TRUE(changes.count() > 0 || changes.wait(5000));
    EXPECT_FALSE(reduceMotion.isOn());
}

// dconf, the desktop's own store: written through its writer service on the test's bus, whose
// announcements the reader follows. The command that says otherwise is never asked.
TEST(DesktopReduceMotion, FollowsDconfThroughItsWriterService)
{
    if (!QFile::exists(QStringLiteral("/usr/libexec/dconf-service")))
        GTEST_SKIP() << "dconf's writer service is not installed";
    qunsetenv("GSETTINGS_BACKEND");
    Desktop desktop({ QStringLiteral("ca.desrt.dconf") });
    ASSERT_TRUE(desktop.bus.isRunning());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.bus.address());
    const auto set = [&](const char* key, const char* value) {
        QProcess gsettings;
        gsettings.setProcessEnvironment(environment);
        gsettings.start(QStringLiteral("gsettings"), { QStringLiteral("set"), interfaceSchema, QString::fromLatin1(key), QString::fromLatin1(value) });
        return gsettings.waitForFinished(10000) && gsettings.exitCode() == 0;
    };
    ASSERT_TRUE(set("enable-animations", "false"));

    DesktopReduceMotion reduceMotion(desktop.sources(QStringLiteral("gsettings")));
    EXPECT_TRUE(becomes(reduceMotion, true));
    QSignalSpy changes(&reduceMotion, &ReduceMotion::changed);
    ASSERT_TRUE(set("enable-hot-corners", "false"));
    ASSERT_TRUE(set("enable-animations", "true"));
    EXPECT_TRUE(becomes(reduceMotion, false));
    ASSERT_TRUE(set("enable-animations", "false"));
    EXPECT_TRUE(becomes(reduceMotion, true));
    EXPECT_EQ(changes.count(), 2);
}

TEST(DesktopReduceMotion, ThePortalAnswersAndAnnouncesChanges)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.bus.isRunning());
    FakePortal portal(desktop.portalSide, FakePortal::Answer::value, false);
    ASSERT_TRUE(portal.publish());

    // The command says the opposite: it is not asked while the portal answers.
    DesktopReduceMotion reduceMotion(desktop.sources(fakeCommand(QStringLiteral("animations-on"), "echo true")));
    EXPECT_TRUE(becomes(reduceMotion, true));
    EXPECT_EQ(portal.asked, QStringList { QStringLiteral("org.gnome.desktop.interface enable-animations") });

    QSignalSpy changes(&reduceMotion, &ReduceMotion::changed);
    portal.announce(QStringLiteral("enable-hot-corners"), true); // another key: no change
    portal.announce(QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(reduceMotion.isOn());
}

// Without a usable answer from the portal, the command decides.
TEST(DesktopReduceMotion, WithoutAnAnswerFromThePortalTheCommandDecides)
{
    struct Case {
        const char* name;
        std::optional<FakePortal::Answer> portal;
        QVariant value;
        std::chrono::milliseconds timeout;
    };
    const Case cases[] = {
        { "no portal on the bus", std::nullopt, {}, 5s },
        { "the portal has no such setting", FakePortal::Answer::notFound, {}, 5s },
        { "the portal holds text for it", FakePortal::Answer::value, QStringLiteral("yes"), 5s },
        { "the portal never answers", FakePortal::Answer::never, {}, 200ms },
    };
    const QString animationsOff = fakeCommand(QStringLiteral("animations-off"), "echo false");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        ASSERT_TRUE(desktop.bus.isRunning());
        std::optional<FakePortal> portal;
        if (c.portal) {
            portal.emplace(desktop.portalSide, *c.portal, c.value);
            ASSERT_TRUE(portal->publish());
        }
        DesktopReduceMotion reduceMotion(desktop.sources(animationsOff, c.timeout));
        EXPECT_TRUE(becomes(reduceMotion, true));
    }
}

// A portal that takes its time holds nobody up: nothing waits for its answer (the deadline here is
// far beyond the test's), and the changes it announces meanwhile count.
TEST(DesktopReduceMotion, APortalThatNeverAnswersHoldsNobodyUp)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.bus.isRunning());
    FakePortal portal(desktop.portalSide, FakePortal::Answer::never);
    ASSERT_TRUE(portal.publish());

    DesktopReduceMotion reduceMotion(desktop.sources(fakeCommand(QStringLiteral("animations-on"), "echo true"), 1h));
    EXPECT_FALSE(reduceMotion.isOn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.unanswered.size() == 1; }, 5000));
    portal.announce(QStringLiteral("enable-animations"), false);
    EXPECT_TRUE(becomes(reduceMotion, true));
    EXPECT_EQ(portal.unanswered.size(), 1);
}

// Each read reports once: what the command printed, or nothing when it could not tell.
TEST(GSettingsCommand, ReportsWhatTheCommandPrintsOrNothing)
{
    struct Case {
        const char* name;
        QString program;
        std::optional<QString> reported;
    };
    const Case cases[] = {
        { "animations on", fakeCommand(QStringLiteral("prints-true"), "echo true"), QStringLiteral("true") },
        { "animations off, with surrounding space", fakeCommand(QStringLiteral("prints-false"), "printf '  false\\n\\n'"),
            QStringLiteral("false") },
        { "no such schema", fakeCommand(QStringLiteral("no-schema"), "echo 'No such schema \"$2\"' >&2; exit 1"), std::nullopt },
        { "killed", fakeCommand(QStringLiteral("killed"), "echo true; kill -9 $$"), std::nullopt },
        { "no such program", test::temporaryHome() + QStringLiteral("/nowhere/gsettings"), std::nullopt },
        { "never ends", fakeCommand(QStringLiteral("hangs"), "exec sleep 600"), std::nullopt },
    };
    Desktop desktop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSettingsCommand command(desktop.reader, c.program, interfaceSchema, QStringLiteral("enable-animations"), 300ms);
        QSignalSpy reports(&command, &GSettingsCommand::valueRead);
        command.start();
        ASSERT_TRUE(reports.wait(5000));
        EXPECT_EQ(reports.takeFirst().at(0).value<std::optional<QString>>(), c.reported);
    }
}

#include "ReduceMotionTest.moc"
