#pragma once
#include <QProcess>
#include <QWindow>

namespace pixoranda::test {

// Whether the X server shows the window now (mapped, its ancestors too), as xwininfo reads it.
inline bool isViewable(WId window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(window) });
    xwininfo.waitForFinished(5000);
    return xwininfo.readAllStandardOutput().contains("Map State: IsViewable");
}

}
