/*
 * Runs bringToFront, frontmostApplication and activateApplication against a real openbox on the
 * test's X display. The fixture starts the window manager and waits for its root properties; the
 * tests then act on windows and poll EWMH properties, because the manager handles requests
 * asynchronously. The timed tests rest on bringToFront raising a window for a while and restoring
 * its level later: short waits look for the raised state, longer ones for the restored one.
 */
#include "platform/FrontmostApplication.h"
#include "platform/WindowActivation.h"
#include "platform/X11Connection.h"

#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace pixoranda;

namespace {

// Returns up to 64 items of a 32-bit property. The result is empty when the request fails, the
// property is missing or its format differs, and also when its type isn't the one asked for, since
// the server then sends no value.
std::vector<uint32_t> property32(xcb_window_t window, const char* name, xcb_atom_t type)
{
    xcb_connection_t* connection = X11Connection::connection();
    const auto cookie = xcb_get_property(connection, 0, window, X11Connection::atom(name), type, 0, 64);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length comes in bytes, 4 to an item: two atoms give 8 / 4 = 2.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return { values, values + count };
}

// XCB_WINDOW_NONE stands both for a missing property and for one the manager has set to no window.
xcb_window_t rootActiveWindow()
{
    const auto values = property32(X11Connection::rootWindow(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return values.empty() ? xcb_window_t(XCB_WINDOW_NONE) : values.front();
}

// Asks the server, where the window manager records the states, rather than Qt; a window without
// the property has none of them.
bool hasState(const QWidget& window, const char* state)
{
    const auto states = property32(xcb_window_t(window.winId()), "_NET_WM_STATE", XCB_ATOM_ATOM);
    return std::ranges::find(states, X11Connection::atom(state)) != states.end();
}

// What the window manager shows: above other windows, and Qt's own idea of the level.
bool isAbove(const QWidget& window)
{
    return hasState(window, "_NET_WM_STATE_ABOVE") && window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}
// Not the plain opposite of isAbove: while the manager and Qt disagree both are false, so a
// half-finished change satisfies neither.
bool isNormal(const QWidget& window)
{
    return !hasState(window, "_NET_WM_STATE_ABOVE") && !window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

// ASSERT_EQ returns from this helper alone: the failure is recorded, but the calling test goes on.
void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(' ').toStdString();
}

// A window manager for the length of one test: openbox gives EWMH activation, states and desktops.
class WindowActivationX11 : public testing::Test {
protected:
    void SetUp() override
    {
        clearWindowManagerProperties();
        m_manager.setStandardOutputFile(QProcess::nullDevice());
        m_manager.setStandardErrorFile(QProcess::nullDevice());
        m_manager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
        ASSERT_TRUE(m_manager.waitForStarted());
        // openbox announces itself a little before it manages windows; _NET_WORKAREA comes last.
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return !property32(X11Connection::rootWindow(), "_NET_WORKAREA", XCB_ATOM_CARDINAL).empty(); }, 5000));
        QTest::qWait(200);
    }
    void TearDown() override
    {
        m_windows.clear();
        m_manager.terminate();
        // terminate() only asks. After 3 seconds without an exit the process is killed, and the
        // wait that follows lets it end before its QProcess is destroyed.
        if (!m_manager.waitForFinished(3000))
            m_manager.kill();
        m_manager.waitForFinished(3000);
        clearWindowManagerProperties();
    }

    // The display outlives window managers, and so do the properties openbox leaves on the root
    // (its check window among them): cleared before, so that the ones waited for come from this
    // one, and after, so that the next test that starts a window manager is not misled either.
    static void clearWindowManagerProperties()
    {
        for (const char* name : { "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA", "_NET_SUPPORTED", "_NET_ACTIVE_WINDOW",
                 "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_CURRENT_DESKTOP", "_NET_DESKTOP_GEOMETRY",
                 "_NET_DESKTOP_NAMES", "_NET_DESKTOP_VIEWPORT", "_NET_NUMBER_OF_DESKTOPS" })
            xcb_delete_property(X11Connection::connection(), X11Connection::rootWindow(), X11Connection::atom(name));
        xcb_flush(X11Connection::connection());
    }

    // The fixture owns the window, and the reference holds until its entry leaves m_windows, at
    // the latest in TearDown. Showing more windows doesn't invalidate it, as a growing vector
    // moves the pointers and not the widgets.
    QWidget& shownWindow(const QString& title)
    {
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(title);
        window->resize(300, 200);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 5000));
        m_windows.push_back(std::move(window));
        return *m_windows.back();
    }

    QProcess m_manager;
    std::vector<std::unique_ptr<QWidget>> m_windows;
};

}

TEST_F(WindowActivationX11, ANormalWindowIsActiveAndAboveForAWhileThenNormalAgain)
{
    QWidget& editor = shownWindow(QStringLiteral("editor"));
    QWidget& other = shownWindow(QStringLiteral("other"));
    // The other window has to be active first, or the check on the editor could pass without
    // bringToFront doing anything.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rootActiveWindow() == xcb_window_t(other.winId()); }, 3000));

    bringToFront(&editor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rootActiveWindow() == xcb_window_t(editor.winId()); }, 300));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAbove(editor); }, 300));
    QTest::qWait(500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNormal(editor); }, 300));
    EXPECT_EQ(rootActiveWindow(), xcb_window_t(editor.winId()));
}

TEST_F(WindowActivationX11, TwoCallsInARowStillEndNormal)
{
    QWidget& window = shownWindow(QStringLiteral("twice"));
    bringToFront(&window);
    QTest::qWait(200);
    // This call may find the window already raised by the first one; it must not take that level
    // for the window's own and restore to it.
    bringToFront(&window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAbove(window); }, 300));
    QTest::qWait(700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNormal(window); }, 300));
}

TEST_F(WindowActivationX11, AWindowAlwaysOnTopStaysOnTopAndALevelChangedMeanwhileIsKept)
{
    QWidget& panel = shownWindow(QStringLiteral("panel"));
    // Set before the call, so that bringToFront meets a window whose own level is already on top
    // and has nothing to lower afterwards.
    panel.windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isAbove(panel); }, 3000));
    bringToFront(&panel);
    QTest::qWait(700);
    EXPECT_TRUE(isAbove(panel));

    // Someone else puts the window back to normal while it is raised: the restore leaves it so.
    bringToFront(&panel);
    QTest::qWait(100);
    panel.windowHandle()->setFlag(Qt::WindowStaysOnTopHint, false);
    QTest::qWait(700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNormal(panel); }, 300));
}

TEST_F(WindowActivationX11, AMinimisedWindowIsRestoredAndAWindowOnAnotherDesktopIsBroughtOver)
{
    QWidget& window = shownWindow(QStringLiteral("minimised"));
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasState(window, "_NET_WM_STATE_HIDDEN"); }, 3000));
    bringToFront(&window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hasState(window, "_NET_WM_STATE_HIDDEN") && !window.isMinimized(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rootActiveWindow() == xcb_window_t(window.winId()); }, 3000));

    // Desktops count from 0, so this switches to the second one and leaves the window behind on
    // the first.
    xdotool({ QStringLiteral("set_desktop"), QStringLiteral("1") });
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return property32(X11Connection::rootWindow(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL) == std::vector<uint32_t> { 1 }; },
        3000));
    bringToFront(&window);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return property32(xcb_window_t(window.winId()), "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL) == std::vector<uint32_t> { 1 }; },
        3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rootActiveWindow() == xcb_window_t(window.winId()); }, 3000));
    // The window has to come to the current desktop: an activation that switched back to desktop 0
    // instead would fail here.
    EXPECT_EQ(property32(X11Connection::rootWindow(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL), std::vector<uint32_t> { 1 });
}

TEST_F(WindowActivationX11, AWindowDestroyedBeforeTheRestoreIsLeftAlone)
{
    // Owned by the test and not by the fixture, so that it can be destroyed before the restore is
    // due.
    auto window = std::make_unique<QWidget>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 5000));
    bringToFront(window.get());
    window.reset();
    QTest::qWait(600); // the restore would run now; it must not touch the freed window
    bringToFront(nullptr);
}

TEST_F(WindowActivationX11, TheFrontmostApplicationIsReportedWithItsOwnerAndCanBeActivatedAgain)
{
    QWidget& first = shownWindow(QStringLiteral("First"));
    QWidget& second = shownWindow(QStringLiteral("Second"));
    bringToFront(&second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rootActiveWindow() == xcb_window_t(second.winId()); }, 3000));
    const std::optional<FrontmostApplication> front = frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->window, std::uint32_t(second.winId()));
    EXPECT_EQ(front->pid, std::int32_t(QCoreApplication::applicationPid()));

    activateApplication({ std::uint32_t(first.winId()), front->pid });
    EXPECT_TRUE(QTest::qWaitFor([&] { return rootActiveWindow() == xcb_window_t(first.winId()); }, 3000));

    // A window that has gone is left alone rather than asked for.
    const std::uint32_t gone = std::uint32_t(second.winId());
    // Destroys the second window, the last one shown. Its ID was read beforehand, because `second`
    // dangles from here on.
    m_windows.pop_back();
    activateApplication({ gone, front->pid });
    QTest::qWait(100);
    EXPECT_NE(rootActiveWindow(), xcb_window_t(gone));
}
