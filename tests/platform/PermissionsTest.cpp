#include "AccessibilityHarness.h"
#include "platform/Permissions.h"
#include "platform/Preferences.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;
using test::PrivateSessionBus;

namespace {

// A folder of stand-in programs on PATH: each writes its name and arguments to a file named
// after it in the folder, so a test sees which one was started and how.
class FakePrograms final {
public:
    // The counter gives each object a folder of its own, so files left by an earlier one are never
    // taken for a new run. The old PATH is saved before the body replaces it.
    explicit FakePrograms(const QStringList& names)
        : m_folder(test::temporaryHome() + QStringLiteral("/bin-") + QString::number(++s_count))
        , m_savedPath(qgetenv("PATH"))
    {
        QDir().mkpath(m_folder);
        for (const QString& name : names) {
            QFile script(m_folder + QLatin1Char('/') + name);
            script.open(QIODevice::WriteOnly);
            // The shell's $0 is the path the script was found under, so the result lands beside
            // the script. Started with the argument universal-access, gnome-control-center writes
            // "gnome-control-center universal-access".
            script.write("#!/bin/sh\necho \"$(basename \"$0\") $*\" > \"$0.ran\"\n");
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", m_folder.toLocal8Bit() + ":/usr/bin:/bin");
    }
    // Objects alive together go in reverse order, so each puts back the PATH it found and the
    // first one restores the original.
    ~FakePrograms() { qputenv("PATH", m_savedPath); }

    // What the program wrote, once it ran; empty when it did not run within the time.
    QString ran(const QString& name, int waitMs = 3000) const
    {
        QFile file(m_folder + QLatin1Char('/') + name + QStringLiteral(".ran"));
        QElapsedTimer timer;
        timer.start();
        // The programs run on their own, so their file is polled for. A test that expects no start
        // always waits the whole time, which is why such calls pass a short one.
        while (!file.exists() && timer.elapsed() < waitMs)
            QTest::qWait(20);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).trimmed();
    }

private:
    static inline int s_count = 0;
    QString m_folder;
    QByteArray m_savedPath;
};

}

TEST(Permissions, OnlyNamedWindowsOfOtherProcessesProveScreenAccess)
{
    struct Case {
        WindowListEntry entry;
        bool readable;
    };
    const QString name = QStringLiteral("Inbox");
    const QString app = QStringLiteral("Mail");
    // The 7 passed below stands for our own process. A blank but present title counts as a name,
    // and the system owners are matched with case, so "dock" passes where "Dock" does not. 1 << 32
    // would become 0 if cut to 32 bits and then look foreign, so it must be refused before any
    // narrowing; -1 fits and differs from 7.
    for (const auto& [entry, readable] : std::initializer_list<Case> {
             { { 42, app, name }, true },
             { { 42, app, QStringLiteral(" ") }, true },
             { { 7, app, name }, false }, // our own window, whatever its name
             { { 42, app, QString() }, false },
             { { 42, app, std::nullopt }, false },
             { { 42, std::nullopt, name }, false },
             { { std::nullopt, app, name }, false },
             { { 42, QStringLiteral("Dock"), name }, false },
             { { 42, QStringLiteral("Window Server"), name }, false },
             { { 42, QStringLiteral("dock"), name }, true },
             { { int64_t(1) << 32, app, name }, false }, // not a 32-bit process id
             { { -1, app, name }, true },
         })
        EXPECT_EQ(isReadableForeignWindow(entry, 7), readable)
            << entry.ownerPID.value_or(0) << " " << entry.ownerName.value_or(QStringLiteral("-")).toStdString() << " "
            << entry.windowName.value_or(QStringLiteral("-")).toStdString();
}

TEST(Permissions, WithoutAnXConnectionScreenRecordingIsNotGranted)
{
    EXPECT_FALSE(hasScreenRecordingAccess(int32_t(QCoreApplication::applicationPid())));
}

TEST(Permissions, TheAccessibilityPaneOpensTheRunningDesktopsSettings)
{
    const FakePrograms programs({ QStringLiteral("gnome-control-center"), QStringLiteral("xfce4-accessibility-settings") });
    const QByteArray savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");

    // The variable holds a colon-separated list, so XFCE has to be found although it is not the
    // first entry.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:XFCE");
    openPrivacyPane(PermissionKind::accessibility);
    EXPECT_EQ(programs.ran(QStringLiteral("xfce4-accessibility-settings")), QStringLiteral("xfce4-accessibility-settings"));
    // The expected program has already run by now, so a short wait is enough to show that the
    // other was not started as well.
    EXPECT_EQ(programs.ran(QStringLiteral("gnome-control-center"), 200), QString());

    // An unknown desktop gets the first settings program there is.
    qputenv("XDG_CURRENT_DESKTOP", "Openbox");
    openPrivacyPane(PermissionKind::accessibility);
    EXPECT_EQ(programs.ran(QStringLiteral("gnome-control-center")), QStringLiteral("gnome-control-center universal-access"));
    qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
}

TEST(Permissions, NoSettingsProgramAndTheScreenPaneOpenNothing)
{
    const FakePrograms programs({ QStringLiteral("gnome-control-center") });
    openPrivacyPane(PermissionKind::screenRecording);
    EXPECT_EQ(programs.ran(QStringLiteral("gnome-control-center"), 300), QString());

    const FakePrograms none({});
    // Leaves out even the system folders, so no settings program can be found at all. The
    // destructor of none undoes this too.
    qputenv("PATH", (test::temporaryHome() + QStringLiteral("/nowhere")).toLocal8Bit());
    openPrivacyPane(PermissionKind::accessibility); // nothing to start, nothing to fail
}

TEST(Permissions, AskingForAccessibilitySwitchesToolkitAccessibilityOn)
{
    const PrivateSessionBus bus;
    ASSERT_TRUE(bus.started());
    ASSERT_TRUE(test::startAccessibilityBus());
    const FakePrograms programs({ QStringLiteral("gnome-control-center") });
    // Asked first, so the granted answer below can come only from the request.
    EXPECT_FALSE(isAccessibilityTrusted());
    requestPermission(PermissionKind::accessibility);
    EXPECT_TRUE(isAccessibilityTrusted());
    // Trusted at once, so the settings are not opened.
    EXPECT_EQ(programs.ran(QStringLiteral("gnome-control-center"), 300), QString());
}

TEST(Permissions, WithoutAnAccessibilityBusAskingOpensTheSettings)
{
    // Points at a socket that does not exist, so connecting to the session bus fails and
    // accessibility cannot be switched on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + test::temporaryHome() + QStringLiteral("/no-bus")).toLocal8Bit());
    const FakePrograms programs({ QStringLiteral("gnome-control-center") });
    EXPECT_FALSE(isAccessibilityTrusted());
    requestPermission(PermissionKind::accessibility);
    EXPECT_EQ(programs.ran(QStringLiteral("gnome-control-center")), QStringLiteral("gnome-control-center universal-access"));
}

TEST(Permissions, TheRelaunchShellWaitsForTheProcessThenStartsThePathItWasGiven)
{
    // A path that would break any script it was pasted into.
    const QString folder = test::temporaryHome() + QStringLiteral("/My \"Apps\" it's $HOME `id`");
    QDir().mkpath(folder);
    const QString executable = folder + QStringLiteral("/pixo randa $1 \"q\"");
    {
        QFile file(executable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The program records the path it was started under in its own folder, which shows whether
        // every quote, space and dollar sign survived.
        file.write("#!/bin/sh\necho \"$0\" > \"$(dirname \"$0\")/started\"\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const RelaunchCommand command = relaunchCommand(4242, executable);
    EXPECT_EQ(command.program, QStringLiteral("/bin/sh"));
    ASSERT_EQ(command.arguments.size(), 3);
    EXPECT_EQ(command.arguments[0], QStringLiteral("-c"));
    // After -c and the script, the shell takes the next argument as $0. The path is therefore
    // never parsed as script text, and the quotes around $0 keep its spaces together.
    EXPECT_EQ(command.arguments[1], QStringLiteral("while kill -0 4242 2>/dev/null; do sleep 0.2; done; exec \"$0\""));
    EXPECT_EQ(command.arguments[2], executable);

    QProcess running;
    // Stands for the application that is about to quit: it lives 0.8 s, so the look after 0.4 s
    // falls while it still runs.
    running.start(QStringLiteral("sleep"), { QStringLiteral("0.8") });
    ASSERT_TRUE(running.waitForStarted());
    ASSERT_TRUE(startRelaunch(running.processId(), executable));
    QTest::qWait(400);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/started")));
    ASSERT_TRUE(running.waitForFinished(5000)); // reaped, so kill -0 stops succeeding

    QFile started(folder + QStringLiteral("/started"));
    // The shell creates the file before echo fills it, so waiting for its existence alone could
    // read it empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return started.exists() && started.size() > 0; }, 5000));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(), executable);
}
