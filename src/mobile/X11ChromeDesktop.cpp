#include "mobile/ChromeDesktop.h"

#include "platform/FrontmostApplication.h"
#include "platform/X11Connection.h"
#include "platform/X11WindowList.h"
#include "platform/XTestKeySender.h"

#include <QFileInfo>
#include <algorithm>

namespace pixoranda {

QString X11ChromeDesktop::executableOf(std::int32_t pid)
{
    QString path = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // A browser updated while it runs keeps running the old, unlinked file.
    const QLatin1String replaced(" (deleted)");
    if (path.endsWith(replaced))
        path.chop(replaced.size());
    return path;
}

std::vector<ChromeDesktop::RunningApplication> X11ChromeDesktop::runningApplications()
{
    const std::optional<std::int32_t> active = frontmostPID();
    std::vector<RunningApplication> applications;
    for (const X11WindowEntry& window : X11WindowList::windows(false)) {
        if (!window.pid || window.systemWindow)
            continue;
        const std::int32_t pid = *window.pid;
        if (std::ranges::any_of(applications, [&](const RunningApplication& known) { return known.pid == pid; }))
            continue;
        applications.push_back({ pid, executableOf(pid), pid == active });
    }
    return applications;
}

std::optional<std::int32_t> X11ChromeDesktop::frontmostPID()
{
    const std::optional<FrontmostApplication> front = frontmostApplication();
    return front ? front->pid : std::nullopt;
}

std::optional<std::uint32_t> X11ChromeDesktop::frontmostWindow()
{
    const std::optional<FrontmostApplication> front = frontmostApplication();
    return front ? std::optional(front->window) : std::nullopt;
}

void X11ChromeDesktop::activateWindow(std::uint32_t windowID)
{
    activateApplication({ windowID, std::nullopt });
}

void X11ChromeDesktop::closeWindow(std::uint32_t windowID)
{
    constexpr std::uint32_t sourcePager = 2;
    if (!X11Connection::isAvailable())
        return;
    X11Connection::askWindowManager(windowID, "_NET_CLOSE_WINDOW", { XCB_CURRENT_TIME, sourcePager, 0, 0, 0 });
    xcb_flush(X11Connection::connection());
}

void X11ChromeDesktop::postKeyStroke(std::uint32_t keySymbol, Qt::KeyboardModifiers modifiers)
{
    // The stroke must reach the browser with its own modifiers only, as a shortcut it knows.
    XTestKeySender::releaseHeldModifiers();
    XTestKeySender::postKeyStroke(keySymbol, modifiers);
}

}
