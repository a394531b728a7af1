/*
 * Answers whether the screen can be read and whether accessibility is on, and takes the steps to
 * obtain either. The screen answer is simply whether X is available; the accessibility answer
 * comes from blocking calls on the session bus. A request for accessibility switches it on, reads
 * the state back, and opens a settings program only if that did not take. Restarting hands over to
 * a detached shell that waits for this process to end.
 */
#include "platform/Permissions.h"

#include "platform/Preferences.h"
#include "platform/X11Connection.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <limits>

namespace pixoranda {

namespace {

// Applies to each call, not to a whole question: requestPermission can make four calls in a row
// and so block for about two seconds.
constexpr int busTimeoutMs = 500;
const QString busService = QStringLiteral("org.a11y.Bus");
const QString busPath = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

bool screenCapturePreflight()
{
    return X11Connection::isAvailable();
}

// There is nothing to ask on X11: the answer is whether the screen can be read at all.
bool requestScreenCaptureAccess()
{
    return screenCapturePreflight();
}

QDBusMessage callBus(const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(busService, busPath, interface, method);
    message.setArguments(arguments);
    // A time-out or a missing bus comes back as an error message rather than an exception, so
    // callers check the reply's type.
    return QDBusConnection::sessionBus().call(message, QDBus::Block, busTimeoutMs);
}

bool accessibilityBusAnswers()
{
    const QDBusMessage reply = callBus(busService, QStringLiteral("GetAddress"), {});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && !reply.arguments().constFirst().toString().isEmpty();
}

// The reply is not looked at; requestPermission reads the property back instead.
void enableToolkitAccessibility()
{
    callBus(propertiesInterface, QStringLiteral("Set"),
        { statusInterface, QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true)) });
}

struct SettingsProgram {
    QString desktop; // as XDG_CURRENT_DESKTOP names it
    QString program;
    QStringList arguments;
};

// The first program of the running desktop that is installed, else the first installed one.
std::optional<SettingsProgram> accessibilitySettingsProgram()
{
    static const SettingsProgram programs[] = {
        { QStringLiteral("GNOME"), QStringLiteral("gnome-control-center"), { QStringLiteral("universal-access") } },
        { QStringLiteral("KDE"), QStringLiteral("systemsettings"), { QStringLiteral("kcm_access") } },
        { QStringLiteral("KDE"), QStringLiteral("systemsettings5"), { QStringLiteral("kcm_access") } },
        { QStringLiteral("XFCE"), QStringLiteral("xfce4-accessibility-settings"), {} },
    };
    // The variable may hold a list: "ubuntu:GNOME" gives "ubuntu" and "GNOME", and the second
    // matches the GNOME row.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    std::optional<SettingsProgram> fallback;
    for (const SettingsProgram& candidate : programs) {
        const QString path = QStandardPaths::findExecutable(candidate.program);
        if (path.isEmpty())
            continue;
        SettingsProgram found { candidate.desktop, path, candidate.arguments };
        if (desktops.contains(candidate.desktop, Qt::CaseInsensitive))
            return found;
        // The loop goes on after a fallback is found: on KDE with gnome-control-center and
        // systemsettings5 installed, the first is kept here, but the later KDE row is returned.
        if (!fallback)
            fallback = found;
    }
    return fallback;
}

// The file this process runs. After an update replaced it the kernel reports the old inode as
// "… (deleted)"; the new file at the same path is the one to start.
QString ownExecutable()
{
    QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString deleted = QStringLiteral(" (deleted)");
    // The suffix is cut only when no such file exists, so a program really named that way keeps
    // its name. "/opt/app (deleted)" becomes "/opt/app".
    if (!QFileInfo::exists(path) && path.endsWith(deleted))
        path.chop(deleted.size());
    return path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
}

}

// True for a titled window of another process, leaving out the two system owner names. An owner id
// outside the 32-bit range is refused before it is compared with ownPID.
bool isReadableForeignWindow(const WindowListEntry& entry, int32_t ownPID)
{
    if (!entry.ownerPID || *entry.ownerPID < std::numeric_limits<int32_t>::min()
        || *entry.ownerPID > std::numeric_limits<int32_t>::max())
        return false;
    if (*entry.ownerPID == ownPID)
        return false;
    if (!entry.ownerName)
        return false;
    if (*entry.ownerName == QStringLiteral("Dock") || *entry.ownerName == QStringLiteral("Window Server"))
        return false;
    if (!entry.windowName)
        return false;
    return !entry.windowName->isEmpty();
}

bool hasScreenRecordingAccess(int32_t)
{
    // Where the preflight fails there is no X connection and so no window list to look through
    // for a readable foreign window either.
    return screenCapturePreflight();
}

bool isAccessibilityTrusted()
{
    // Asked first so that a hanging bus costs one time-out here, not two.
    if (!accessibilityBusAnswers())
        return false;
    const QDBusMessage reply
        = callBus(propertiesInterface, QStringLiteral("Get"), { statusInterface, QStringLiteral("IsEnabled") });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps its value in a D-Bus variant, hence the two steps to unwrap it. A value
    // that does not convert to a bool reads as false.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void openPrivacyPane(PermissionKind kind)
{
    if (kind == PermissionKind::screenRecording) {
        if (!screenCapturePreflight())
            requestScreenCaptureAccess();
        return;
    }
    // With none of the known programs installed, nothing opens.
    if (const auto settings = accessibilitySettingsProgram())
        QProcess::startDetached(settings->program, settings->arguments);
}

void requestPermission(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility:
        // The switch is sent only to a bus that answers, which saves a further time-out on one
        // that hangs.
        if (accessibilityBusAnswers())
            enableToolkitAccessibility();
        if (!isAccessibilityTrusted())
            openPrivacyPane(PermissionKind::accessibility);
        return;
    case PermissionKind::screenRecording:
        // Recorded before the attempt, so it is set whatever the outcome.
        Preferences::shared().setBool(QStringLiteral("screenRecordingRequested"), true);
        if (!requestScreenCaptureAccess())
            openPrivacyPane(PermissionKind::screenRecording);
        return;
    }
}

RelaunchCommand relaunchCommand(int64_t pid, const QString& executable)
{
    // kill -0 sends no signal and only tests whether the process is there, so the shell polls
    // every 0.2 s until it has gone. The executable is the argument after the script and so
    // becomes $0; quoted there, a path with spaces or quotes is not parsed as shell code. exec
    // then replaces the shell with the application.
    const QString script = QStringLiteral("while kill -0 ") + QString::number(pid)
        + QStringLiteral(" 2>/dev/null; do sleep 0.2; done; exec \"$0\"");
    return { QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script, executable } };
}

// True means that the waiting shell was started, not that the application is running again.
bool startRelaunch(int64_t pid, const QString& executable)
{
    const RelaunchCommand command = relaunchCommand(pid, executable);
    return QProcess::startDetached(command.program, command.arguments);
}

void quitAndReopen()
{
    // Set and synced before the relaunch is started, so the flag is in place ahead of the new
    // process.
    Preferences::shared().setBool(QStringLiteral("onboarding.resume"), true);
    Preferences::shared().sync();
    // Must come before quit: the shell waits for this process id to disappear, so the old and new
    // copies do not run side by side.
    startRelaunch(QCoreApplication::applicationPid(), ownExecutable());
    QCoreApplication::quit();
}

}
