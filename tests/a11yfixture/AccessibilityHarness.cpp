#include "AccessibilityHarness.h"

#include "platform/AtSpiBus.h"
#include "platform/AtSpiFetcher.h"
#include "platform/X11Connection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <unistd.h>
#include <cstdlib>

namespace pixoranda::test {

namespace {

// Whether a process of the group still runs (a zombie that nobody reaps does not count).
bool groupRuns(pid_t group)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold spaces, so the fields are read after
        // its closing parenthesis.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toInt() == group && fields[0] != "Z")
            return true;
    }
    return false;
}

bool waitForGroupToEnd(pid_t group, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (groupRuns(group)) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The launcher starts the bus daemon, which starts the registry: they run in a session of their
// own so that the whole group is stopped, by its id, when the test process ends. The process
// ends only once the whole group has: a toolkit in the next test that connects to a bus daemon
// still on its way out aborts inside libdbus.
struct Launcher {
    QProcess process;
    ~Launcher()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        const pid_t group = pid_t(process.processId());
        ::kill(-group, SIGTERM);
        if (!process.waitForFinished(5000))
            ::kill(-group, SIGKILL);
        process.waitForFinished(5000);
        if (!waitForGroupToEnd(group, 10000)) {
            ::kill(-group, SIGKILL);
            waitForGroupToEnd(group, 5000);
        }
    }
};

}

bool startAccessibilityBus()
{
    static Launcher* launcher = nullptr;
    static bool started = false;
    if (launcher)
        return started;
    launcher = new Launcher;
    std::atexit([] { delete launcher; });
    launcher->process.setProgram(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
    // Without a display the launcher publishes its bus on the session bus alone. With one it also
    // writes the bus's address on the display's root window, where GTK and Qt look first: tests of
    // other processes share the display, each with a bus of its own, and a peer started while
    // another test's launcher held that property would join the wrong bus (or a gone one).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    // The launcher keeps org.a11y.Status IsEnabled in the desktop's "toolkit-accessibility"
    // setting. In memory it is this launcher's alone: it starts off, as on a fresh desktop, needs no
    // dconf writer on the bus, and what one test switches never reaches the next.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    launcher->process.setProcessEnvironment(environment);
    launcher->process.setArguments({ QStringLiteral("--launch-immediately") });
    launcher->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launcher->process.setStandardOutputFile(QProcess::nullDevice());
    launcher->process.setChildProcessModifier([] { ::setsid(); });
    launcher->process.start();
    if (!launcher->process.waitForStarted(5000))
        return false;
    started = waitUntil([] { return AtSpiBus::connection().has_value(); }, 10000);
    return started;
}

namespace {

QDBusMessage statusCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

}

bool toolkitAccessibility()
{
    const QDBusMessage reply = statusCall(QStringLiteral("Get"), { QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled") });
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void setToolkitAccessibility(bool on)
{
    statusCall(QStringLiteral("Set"), { QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(on)) });
}

std::unique_ptr<AccessibleApp> AccessibleApp::qtFixture(const QStringList& options)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    std::unique_ptr<AccessibleApp> app(new AccessibleApp);
    app->m_process.setProcessEnvironment(environment);
    app->m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app->m_process.start(QStringLiteral(PIXORANDA_A11Y_FIXTURE), options);
    app->m_process.waitForStarted(5000);
    return app;
}

std::unique_ptr<AccessibleApp> AccessibleApp::program(const QString& program, const QStringList& arguments)
{
    std::unique_ptr<AccessibleApp> app(new AccessibleApp);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
    app->m_process.setProcessEnvironment(environment);
    app->m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app->m_process.start(program, arguments);
    app->m_process.waitForStarted(5000);
    return app;
}

std::unique_ptr<AccessibleApp> AccessibleApp::chromium(const QString& url, bool undockedDevTools, bool pageAccessibility)
{
    std::unique_ptr<AccessibleApp> app(new AccessibleApp);
    // The profile and the browser's scratch folders (it makes them in TMPDIR and leaves them when
    // it is killed) in one folder, removed once the browser has ended. The name is short: the
    // browser's socket goes two levels below it, and a socket's path has 107 bytes at most.
    app->m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pxchrome-XXXXXX"));
    const QString scratch = app->m_folder->path();
    const QString profile = scratch + QStringLiteral("/profile");
    QDir().mkpath(profile);
    if (undockedDevTools) {
        QDir(profile).mkpath(QStringLiteral("Default"));
        QFile preferences(profile + QStringLiteral("/Default/Preferences"));
        if (preferences.open(QIODevice::WriteOnly))
            preferences.write(R"({"devtools":{"preferences":{"currentDockState":"\"undocked\""}}})");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ACCESSIBILITY_ENABLED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TMPDIR"), scratch);
    app->m_process.setProcessEnvironment(environment);
    // A group of its own, so that its helpers (zygote, renderers, crash handler) end with it.
    app->m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // Chromium's own chatter (GPU, D-Bus and update notices) is of no use to a test.
    app->m_process.setStandardOutputFile(QProcess::nullDevice());
    app->m_process.setStandardErrorFile(QProcess::nullDevice());
    // No sandbox: CI runs as root, which Chromium's sandbox refuses.
    QStringList arguments {
        QStringLiteral("--user-data-dir=") + profile,
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--test-type"),
        QStringLiteral("--no-sandbox"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-extensions"),
        QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"),
        QStringLiteral("--window-position=0,0"),
        QStringLiteral("--window-size=1400,1000"),
        url,
    };
    if (pageAccessibility)
        arguments.prepend(QStringLiteral("--force-renderer-accessibility"));
    app->m_process.start(QStringLiteral("chromium"), arguments);
    app->m_process.waitForStarted(5000);
    app->m_group = app->m_process.processId();
    return app;
}

AccessibleApp::~AccessibleApp()
{
    if (m_process.state() != QProcess::NotRunning) {
        thaw();
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    // A browser's helpers outlive its main process for a moment, still writing into its folder.
    if (m_group > 0) {
        const pid_t group = pid_t(m_group);
        ::kill(-group, SIGKILL);
        waitForGroupToEnd(group, 10000);
    }
}

bool AccessibleApp::waitUntilAccessible(int timeoutMs)
{
    const qint64 id = pid();
    return waitUntil([&] {
        const std::optional<QDBusConnection> bus = AtSpiBus::connection();
        if (!bus)
            return false;
        // Asked with a walk's own time-outs: an application too slow for them is not ready.
        for (const AtSpiApplication& application : AtSpiBus::applications(*bus, AtSpiFetcher::defaultTimeoutMs)) {
            if (application.pid != id)
                continue;
            AtSpiFetcher fetcher(*bus);
            const auto windows = fetcher.children(application.root);
            return windows && !windows->empty();
        }
        return false;
    }, timeoutMs);
}

void AccessibleApp::freeze()
{
    ::kill(pid_t(pid()), SIGSTOP);
}

void AccessibleApp::thaw()
{
    ::kill(pid_t(pid()), SIGCONT);
}

}

namespace pixoranda::test {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

namespace {

bool listsWindow(xcb_connection_t* c, xcb_window_t window)
{
    const auto cookie = xcb_get_property(c, 0, X11Connection::rootWindow(), X11Connection::atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply)
        return false;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(windows, windows + count, window) != windows + count;
}

// The manager announces itself before it takes over the windows mapped meanwhile: wait until it
// lists a probe window, mapping the probe again while it does not.
bool waitUntilManaging()
{
    xcb_connection_t* c = X11Connection::connection();
    xcb_screen_t* screen = X11Connection::screen();
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, 0, nullptr);
    bool managed = false;
    for (int attempt = 0; attempt < 20 && !managed; ++attempt) {
        xcb_unmap_window(c, probe);
        xcb_map_window(c, probe);
        xcb_flush(c);
        managed = waitUntil([&] { return listsWindow(c, probe); }, 500);
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return managed;
}

}

bool startWindowManager()
{
    static QProcess* process = nullptr;
    static bool running = false;
    if (process)
        return running;
    process = new QProcess;
    std::atexit([] {
        process->terminate();
        if (!process->waitForFinished(3000))
            process->kill();
        process->waitForFinished(3000);
        delete process;
    });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable"), QStringLiteral("--replace") });
    if (!process->waitForStarted(5000))
        return false;
    // Ready once its check window exists: a stale property of an earlier manager names a window
    // that is gone.
    running = waitUntil([] {
        xcb_connection_t* c = X11Connection::connection();
        if (!c || process->state() != QProcess::Running)
            return false;
        const auto cookie = xcb_get_property(c, 0, X11Connection::rootWindow(), X11Connection::atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1);
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
        if (!reply || xcb_get_property_value_length(reply.get()) != 4)
            return false;
        const xcb_window_t check = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, check), nullptr));
        return attributes != nullptr;
    }, 10000);
    return running && waitUntilManaging();
}

}
