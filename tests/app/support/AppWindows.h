#pragma once
// The running application's windows as the X server lists them, read through xdotool.
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>

namespace pixoranda::test {

inline QString runForOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The visible windows of a process.
inline QStringList visibleWindows(qint64 pid)
{
    const QString found = runForOutput(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid) });
    return found.isEmpty() ? QStringList() : found.split(u'\n');
}

// A window's client area on the screen.
inline QRect windowGeometry(const QString& window)
{
    const QString shell = runForOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window });
    const auto value = [&](const char* name) {
        const QRegularExpression line(QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(name)), QRegularExpression::MultilineOption);
        return line.match(shell).captured(1).toInt();
    };
    return { value("X"), value("Y"), value("WIDTH"), value("HEIGHT") };
}

// Whether the window is the active one, which takes the keys xdotool sends.
inline bool isActiveWindow(const QString& window)
{
    return runForOutput(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") }) == window;
}

}
