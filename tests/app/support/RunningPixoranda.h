#pragma once
// The real application on the test display, as a user runs it: the welcome tour done, its
// windows found in the window list and their controls in the accessibility tree, read with the
// capture's own accessibility walk. Every wait is polled against a generous deadline, so a
// machine under heavy load only makes the tests slower.
#include "capture/AXSnapshotter.h"
#include "capture/WindowInfo.h"

#include <QProcess>
#include <QRectF>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace pixoranda::test {

// Long enough for a start, a capture or a save on a machine running a full test suite besides.
constexpr int slowDeadlineMs = 60000;

class RunningPixoranda final {
public:
    struct Options {
        QStringList arguments {};
        // Qt's tree is on from the start (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), not only once a
        // reader asks for it.
        bool accessibleTree = false;
        // Set in its environment besides this process's own.
        std::vector<std::pair<QString, QString>> environment {};
    };
    // Starts it with the accessibility bus running and toolkit accessibility on (the
    // Accessibility permission), so the finished tour stays away.
    explicit RunningPixoranda(Options options);
    // Terminates it, then kills it should it not end.
    ~RunningPixoranda();
    RunningPixoranda(const RunningPixoranda&) = delete;
    RunningPixoranda& operator=(const RunningPixoranda&) = delete;

    QProcess& process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }
    // Waits until it has finished launching: its hot keys are grabbed and its agent socket is
    // listening (it is made after the grabs, and the stale one of an earlier run is removed first).
    bool waitUntilLaunched();

private:
    QProcess m_process;
};

// The listed, on-screen window of that title, or the first of that process, waiting for it up to
// the deadline.
std::optional<WindowInfo> listedWindow(const QString& title, int timeoutMs = slowDeadlineMs);
std::optional<WindowInfo> listedWindowOf(qint64 pid, int timeoutMs = slowDeadlineMs);
// Its element of that title (and role, when given) in a walk, or null.
const UIElementSnapshot* named(const AXSnapshotter::Result& result, const QString& title, const QString& role = {});
// The controls of the windows of this display within `bounds`, front to back.
AXSnapshotter::Result walkWindows(const Rect& bounds);
// Walks until an element of that title (and role) is found (a window's tree fills in as it
// shows), and returns it on the screen; none once the deadline passed.
std::optional<QRectF> findOnScreen(const Rect& bounds, const QString& title, const QString& role = {});
// An element's unit frame on the screen of the walk of `bounds`.
QRectF onScreen(const Rect& unitFrame, const Rect& bounds);
// Moves the pointer there and clicks the left button.
void clickAt(QPointF point);

}
