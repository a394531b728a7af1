#include "AccessibilityHarness.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(u' ').toStdString();
}

QStringList visibleWindows(qint64 pid, const QString& name = {})
{
    QStringList arguments { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid) };
    if (!name.isEmpty())
        arguments << QStringLiteral("--name") << name;
    const QString found = run(QStringLiteral("xdotool"), arguments);
    return found.isEmpty() ? QStringList() : found.split(u'\n');
}

// Switches the accessibility support off for the test and back to what it was afterwards: the
// tests that run later on this display and bus see it as they would have.
class AccessibilityOff final {
public:
    AccessibilityOff()
        : m_was(test::toolkitAccessibility())
    {
        test::setToolkitAccessibility(false);
    }
    ~AccessibilityOff() { test::setToolkitAccessibility(m_was); }

private:
    bool m_was;
};

// What the running app stored, read from its file afresh.
std::optional<double> storedValue(const char* key)
{
    Preferences stored(Preferences::shared().filePath());
    return stored.doubleValue(QString::fromLatin1(key));
}
std::optional<bool> storedFlag(const char* key)
{
    Preferences stored(Preferences::shared().filePath());
    return stored.boolValue(QString::fromLatin1(key));
}

// The tray application, started with the welcome tour due and the accessibility support off.
class OnboardingApp final {
public:
    OnboardingApp()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(PIXORANDA_EXECUTABLE), {});
        m_process.waitForStarted();
    }
    ~OnboardingApp()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    QString welcomeWindow(int timeoutMs = 10000)
    {
        QStringList found;
        (void)QTest::qWaitFor([&] { return !(found = visibleWindows(pid(), QStringLiteral("^Welcome to Pixoranda$"))).isEmpty(); },
            timeoutMs);
        return found.value(0);
    }

private:
    QProcess m_process;
};

// The window manager names the window active a moment before it hands it the keyboard: a key
// pressed between the two goes to the window that had it.
bool activate(const QString& window)
{
    if (QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }) != 0)
        return false;
    return QTest::qWaitFor([&] { return run(QStringLiteral("xdotool"), { QStringLiteral("getwindowfocus") }) == window; }, 5000);
}

void pressIn(const QString& window, const QString& keys)
{
    ASSERT_TRUE(activate(window)) << "the window never got the keyboard";
    xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys });
}

bool stepBecomes(double step, int timeoutMs = 8000)
{
    return QTest::qWaitFor([&] { return storedValue("onboarding.step") == step; }, timeoutMs);
}

// The first Return, into a window just mapped: pressed again only while no step is stored at all,
// since a press whose step is merely slow to be written would otherwise count twice.
bool getStarted(const QString& window)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        pressIn(window, QStringLiteral("Return"));
        if (QTest::qWaitFor([] { return storedValue("onboarding.step").value_or(0) >= 1; }, 8000))
            break;
    }
    return storedValue("onboarding.step") == 1.0;
}

void forgetTheTour()
{
    for (const char* key : { "onboarding.completed", "onboarding.step", "onboarding.resume", "screenRecordingRequested" })
        Preferences::shared().remove(QString::fromLatin1(key));
    Preferences::shared().sync();
}

}

// The whole tour with the keyboard: the real executable, a desktop assistant whose entry records
// what it is handed, the accessibility support switched on by the Accessibility step, the
// assistant's "initialize" over the bridge, and the first capture at the end.
TEST(OnboardingEndToEnd, ReturnWalksTheTourToAFirstCapture)
{
    ASSERT_TRUE(test::startWindowManager());
    ASSERT_TRUE(test::startAccessibilityBus());
    const AccessibilityOff accessibilityOff;
    forgetTheTour();

    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    const QString record = QDir::temp().filePath(QStringLiteral("pixoranda-onboarding-%1.txt").arg(QCoreApplication::applicationPid()));
    const QString script = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("assistant.sh"));
    QFile::remove(record);
    ASSERT_TRUE(QDir().mkpath(applications));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(record) + "'\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile entry(applications + QStringLiteral("/claude-desktop.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Claude\nExec=" + QFile::encodeName(script) + " %f\n");
    }

    {
        OnboardingApp app;
        const QString window = app.welcomeWindow();
        ASSERT_FALSE(window.isEmpty());
        const QString geometry = run(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), window });
        EXPECT_TRUE(geometry.contains(QStringLiteral("Geometry: 600x660"))) << geometry.toStdString();
        const QString hints = run(QStringLiteral("xprop"), { QStringLiteral("-id"), window, QStringLiteral("WM_NORMAL_HINTS") });
        EXPECT_TRUE(hints.contains(QStringLiteral("minimum size: 600 by 660"))) << hints.toStdString();
        EXPECT_TRUE(hints.contains(QStringLiteral("maximum size: 600 by 660"))) << hints.toStdString();

        ASSERT_TRUE(getStarted(window));
        pressIn(window, QStringLiteral("Return")); // Continue: Screen Recording is always allowed here
        ASSERT_TRUE(stepBecomes(2));
        pressIn(window, QStringLiteral("Return")); // Allow Accessibility, and the next tick moves on
        ASSERT_TRUE(stepBecomes(3));

        pressIn(window, QStringLiteral("Return")); // Install in Claude
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(record).size() > 0; }, 10000));
        QFile handed(record);
        ASSERT_TRUE(handed.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(handed.readAll()).trimmed(), Paths::cacheFolder() + QStringLiteral("/Pixoranda.mcpb"));

        // While the assistant is awaited Return does nothing; its "initialize" connects it.
        pressIn(window, QStringLiteral("Return"));
        QTest::qWait(300);
        EXPECT_EQ(storedValue("onboarding.step"), 3.0);
        QLocalSocket bridge;
        bridge.connectToServer(Paths::dataFolder() + QStringLiteral("/mcp.sock"));
        ASSERT_TRUE(bridge.waitForConnected(5000));
        bridge.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"onboarding-test","version":"1"}}})"
                     "\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.canReadLine() || (bridge.waitForReadyRead(50) && bridge.canReadLine()); }, 5000));
        pressIn(window, QStringLiteral("Return")); // Continue, now that Claude is connected
        ASSERT_TRUE(stepBecomes(5));

        pressIn(window, QStringLiteral("Return")); // Take a Pixoranda
        ASSERT_TRUE(QTest::qWaitFor([&] { return visibleWindows(app.pid(), QStringLiteral("^Welcome to Pixoranda$")).isEmpty(); }, 5000));
        QStringList selector;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(selector = visibleWindows(app.pid())).isEmpty(); }, 5000));
        xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
        EXPECT_TRUE(QTest::qWaitFor([&] { return visibleWindows(app.pid()).isEmpty(); }, 5000));
        EXPECT_EQ(storedFlag("onboarding.completed"), true);
        EXPECT_EQ(storedValue("onboarding.step"), 0.0);
    }
    {
        // Done once, with both permissions still there: no tour at the next start.
        OnboardingApp app;
        QTest::qWait(2500);
        EXPECT_TRUE(app.running());
        EXPECT_TRUE(visibleWindows(app.pid(), QStringLiteral("^Welcome to Pixoranda$")).isEmpty());
    }
    forgetTheTour();
    QFile::remove(record);
}

// Closing the window from the window manager is no finish: the app stays, the step stays.
TEST(OnboardingEndToEnd, ClosingTheWindowKeepsTheStepAndTheApp)
{
    ASSERT_TRUE(test::startWindowManager());
    ASSERT_TRUE(test::startAccessibilityBus());
    const AccessibilityOff accessibilityOff;
    forgetTheTour();
    OnboardingApp app;
    const QString window = app.welcomeWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(getStarted(window));
    pressIn(window, QStringLiteral("Return"));
    ASSERT_TRUE(stepBecomes(2));
    pressIn(window, QStringLiteral("alt+F4"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibleWindows(app.pid()).isEmpty(); }, 5000));
    QTest::qWait(500);
    EXPECT_TRUE(app.running());
    EXPECT_EQ(storedValue("onboarding.step"), 2.0);
    EXPECT_EQ(storedFlag("onboarding.completed"), std::nullopt);
    forgetTheTour();
}
