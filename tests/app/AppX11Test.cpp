#include "AccessibilityHarness.h"
#include "editorwindow/CanvasPlacement.h"
#include "model/CanvasLayout.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "support/AppWindows.h"
#include "support/DesktopPeers.h"
#include "support/RunningPixoranda.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// A full-screen picture the capture must reproduce: red on the left half, blue on the right.
class PatternWindow final : public QWidget {
public:
    PatternWindow()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), QColor(220, 20, 30));
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), QColor(20, 40, 210));
    }
};

bool near(QColor a, QColor b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40; }

// The tray application on this display, with the welcome tour already done, once it has
// finished launching.
class RunningApp final {
public:
    RunningApp() { EXPECT_TRUE(m_app.waitUntilLaunched()) << "launched"; }
    QProcess& process() { return m_app.process(); }

    // Runs the gesture and waits until a window shows.
    QStringList windowsAfter(const std::function<void()>& gesture)
    {
        QStringList windows;
        gesture();
        (void)test::waitUntil([&] { return !(windows = test::visibleWindows(m_app.pid())).isEmpty(); }, test::slowDeadlineMs);
        return windows;
    }

private:
    test::RunningPixoranda m_app { {} };
};

void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(u' ').toStdString();
}

// The colour at a fraction of the shot's width, half-way down, where the editor draws the shot:
// on its default background, fitted into its canvas column, below the 56-point header and left of
// the 264-point inspector and its divider.
QColor shotColour(const QString& window, QSizeF shot, double x)
{
    const QRect frame = test::windowGeometry(window);
    CanvasPlacementInputs in;
    in.view = { double(frame.width() - 264 - 1), double(frame.height() - 56) };
    const Size points { shot.width(), shot.height() };
    const QSize screenSize = QGuiApplication::primaryScreen()->size();
    in.layout = canvasLayout(FrameStyle {}, Size { double(screenSize.width()), double(screenSize.height()) }, points);
    in.deviceShotSize = points;
    const Rect& content = CanvasPlacement::make(in).contentRect;
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    return screen.pixelColor(int(content.minX() + content.width() * x), int(56 + content.midY()));
}

}

TEST(AppEndToEnd, TheDisplayHotKeyOpensAnEditorWithTheScreensPixels)
{
    PatternWindow pattern;
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    QTest::qWait(200);

    RunningApp app;
    const QStringList windows = app.windowsAfter([] { xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+super+3") }); });
    ASSERT_EQ(windows.size(), 1) << "one editor window";

    pattern.hide();
    ASSERT_GT(test::windowGeometry(windows.front()).width(), 100);
    const QSizeF screen = QGuiApplication::primaryScreen()->size();
    // The editor draws the shot once it has laid out: wait for its pixels.
    QColor left;
    QColor right;
    (void)test::waitUntil([&] {
        left = shotColour(windows.front(), screen, 0.25);
        right = shotColour(windows.front(), screen, 0.75);
        return near(left, QColor(220, 20, 30)) && near(right, QColor(20, 40, 210));
    }, test::slowDeadlineMs);
    EXPECT_TRUE(near(left, QColor(220, 20, 30))) << left.name().toStdString();
    EXPECT_TRUE(near(right, QColor(20, 40, 210))) << right.name().toStdString();

    app.process().terminate();
    EXPECT_TRUE(app.process().waitForFinished(test::slowDeadlineMs));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
}

TEST(AppEndToEnd, TheEditorOpensCentredAtItsSizeAndEscapeClosesItWhileTheAppRunsOn)
{
    const test::WindowManagerProcess manager;
    ASSERT_TRUE(manager.isReady());
    Preferences::shared().remove(QStringLiteral("editorWindowSize"));
    Preferences::shared().sync();
    RunningApp app;
    const QStringList windows = app.windowsAfter([] { xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+super+3") }); });
    ASSERT_EQ(windows.size(), 1) << "one editor window";
    const QString editor = windows.front();
    EXPECT_EQ(test::runForOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), editor }), QStringLiteral("Full Screen"));
    const QRect frame = test::windowGeometry(editor);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen.size(), QSize(2560, 1600));
    EXPECT_EQ(frame.size(), QSize(1440, 900));
    // Centred, give or take the window manager's frame.
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 8);
    EXPECT_NEAR(frame.center().y(), screen.center().y(), 30);

    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor });
    ASSERT_TRUE(test::waitUntil([&] { return test::isActiveWindow(editor); }, test::slowDeadlineMs));
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(test::waitUntil([&] { return test::visibleWindows(app.process().processId()).isEmpty(); }, test::slowDeadlineMs)) << "closed";
    QTest::qWait(300);
    EXPECT_EQ(app.process().state(), QProcess::Running) << "closing the last editor leaves the app running";
}

// Another client destroying an editor window (xdotool windowclose) closes that editor: the next
// capture has no window of the dead editor to hide and show again, so it neither waits for its
// redraw nor brings it back.
TEST(AppEndToEnd, AnEditorWindowDestroyedByAnotherClientStaysGoneThroughTheNextCapture)
{
    const test::WindowManagerProcess manager;
    ASSERT_TRUE(manager.isReady());
    RunningApp app;
    const auto hotKey = [] { xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+super+3") }); };
    const QStringList first = app.windowsAfter(hotKey);
    ASSERT_EQ(first.size(), 1) << "one editor window";
    xdotool({ QStringLiteral("windowclose"), first.front() });
    ASSERT_TRUE(test::waitUntil([&] { return test::visibleWindows(app.process().processId()).isEmpty(); }, test::slowDeadlineMs));

    const QStringList next = app.windowsAfter(hotKey);
    ASSERT_EQ(next.size(), 1);
    QTest::qWait(1500); // past the longest wait for a redraw of the hidden windows
    EXPECT_EQ(test::visibleWindows(app.process().processId()).join(u' ').toStdString(), next.front().toStdString())
        << "the destroyed editor did not come back";
    EXPECT_EQ(app.process().state(), QProcess::Running);
}

TEST(AppEndToEnd, TheAreaHotKeyAndADragOpenAnEditorWithTheDraggedPixels)
{
    PatternWindow pattern;
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    QTest::qWait(200);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A drag inside the blue half only.
    const QPoint from(screen.width() * 6 / 10, screen.height() / 4);
    const QPoint to(screen.width() * 9 / 10, screen.height() * 3 / 4);

    RunningApp app;
    // The overlay is a window of the app too: wait for it before dragging (the hot key is pressed
    // again should the first press come before the grabs), and take the editor to be the window
    // that is left once the overlay has gone.
    const qint64 pid = app.process().processId();
    QStringList overlays;
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+super+4") });
    (void)test::waitUntil([&] { return !(overlays = test::visibleWindows(pid)).isEmpty(); }, test::slowDeadlineMs);
    ASSERT_FALSE(overlays.isEmpty()) << "the selection overlay";
    QTest::qWait(300); // the overlay takes the pointer and the keyboard
    xdotool({ QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()) });
    xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") });
    xdotool({ QStringLiteral("mousemove"), QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2) });
    xdotool({ QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()) });
    xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
    QStringList windows;
    (void)QTest::qWaitFor([&] {
        windows = test::visibleWindows(pid);
        const bool overlayGone = std::ranges::none_of(overlays, [&](const QString& w) { return windows.contains(w); });
        return overlayGone && !windows.isEmpty();
    }, test::slowDeadlineMs);
    ASSERT_EQ(windows.size(), 1) << "one editor window";

    pattern.hide();
    for (const double x : { 0.1, 0.5, 0.9 }) {
        QColor shown;
        (void)test::waitUntil([&] {
            return near(shown = shotColour(windows.front(), QSizeF(to.x() - from.x(), to.y() - from.y()), x), QColor(20, 40, 210));
        }, test::slowDeadlineMs);
        EXPECT_TRUE(near(shown, QColor(20, 40, 210))) << x << " " << shown.name().toStdString();
    }
}

TEST(AppEndToEnd, TheTrayIconDocksInATrayHostAndOpensTheMenu)
{
    const test::TrayHostProcess tray;
    ASSERT_TRUE(tray.isReady());
    RunningApp app;
    const qint64 pid = app.process().processId();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The icon is the app's one window at first, inside the panel along the top right edge.
    QStringList windows;
    ASSERT_TRUE(test::waitUntil([&] { return (windows = test::visibleWindows(pid)).size() == 1; }, test::slowDeadlineMs)) << windows.join(u' ').toStdString();
    const QString icon = windows.front();
    const QRect docked = test::windowGeometry(icon);
    EXPECT_GE(docked.left(), screen.width() - 120) << docked.x();
    EXPECT_LE(docked.bottom(), 24) << docked.y();
    EXPECT_GT(docked.width(), 8);

    for (const char* button : { "1", "3" }) {
        SCOPED_TRACE(button);
        xdotool({ QStringLiteral("mousemove"), QString::number(docked.center().x()), QString::number(docked.center().y()) });
        xdotool({ QStringLiteral("click"), QString::fromLatin1(button) });
        QStringList shown;
        ASSERT_TRUE(test::waitUntil([&] { return (shown = test::visibleWindows(pid)).size() == 2; }, test::slowDeadlineMs)) << "the menu";
        shown.removeAll(icon);
        const QRect menu = test::windowGeometry(shown.front());
        EXPECT_GT(menu.height(), 150); // every row of it
        EXPECT_LE(menu.top(), 40);     // next to the icon
        xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
        EXPECT_TRUE(test::waitUntil([&] { return test::visibleWindows(pid).size() == 1; }, test::slowDeadlineMs));
    }
}

TEST(AppEndToEnd, AStartRemovesWhatAKilledWriteLeftInItsOwnFolders)
{
    struct Planted {
        QString path;
        bool stays;
    };
    const Planted planted[] = {
        { Paths::dataFolder() + QStringLiteral("/.pxrK1lled"), false },
        { Paths::dataFolder() + QStringLiteral("/.mcp-last-call.json.LNJNLn"), false },
        { Paths::cacheFolder() + QStringLiteral("/.pxr4C4XRZ"), false },
        { Paths::dataFolder() + QStringLiteral("/.hidden"), true },
        { Paths::cacheFolder() + QStringLiteral("/notes.txt"), true },
    };
    for (const Planted& file : planted) {
        QDir().mkpath(QFileInfo(file.path).absolutePath());
        ASSERT_TRUE(AtomicFile::write(file.path, "partial").has_value()) << file.path.toStdString();
    }
    {
        RunningApp app;
        for (const Planted& file : planted)
            EXPECT_EQ(QFile::exists(file.path), file.stays) << file.path.toStdString();
        app.process().terminate();
        EXPECT_TRUE(app.process().waitForFinished(test::slowDeadlineMs));
    }
    for (const Planted& file : planted)
        QFile::remove(file.path);
}
