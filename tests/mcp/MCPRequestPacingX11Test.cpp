#include "mcp/MCPBridge.h"
#include "mcp/MCPServer.h"
#include "mcp/WindowSystemActivity.h"
#include "platform/X11Connection.h"
#include "platform/X11HotKeyGrabber.h"
#include "support/SocketClient.h"
#include "support/Xdotool.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <xcb/xcb.h>

using namespace pixoranda;

namespace {

constexpr std::string_view tickName = "PIXORANDA_TEST_ROOT_TICK";

// Another client of the display, as a panel or a pager is: it sets a property on the root window
// every `intervalMs` until it goes (or `count` times).
class RootPropertyTicker final {
public:
    RootPropertyTicker(int intervalMs, int count = -1)
    {
        m_thread = std::jthread([intervalMs, count](std::stop_token stop) {
            xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(connection)) {
                xcb_disconnect(connection);
                return;
            }
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(tickName.size()), tickName.data()), nullptr));
            for (std::uint32_t tick = 0; !stop.stop_requested() && (count < 0 || int(tick) < count); ++tick) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &tick);
                xcb_flush(connection);
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            }
            xcb_disconnect(connection);
        });
    }

private:
    std::jthread m_thread;
};

// Counts the ticks as they reach this process's event stream, ahead of everything else.
class TickCounter final : public QAbstractNativeEventFilter {
public:
    TickCounter() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~TickCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
            && reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == X11Connection::atom(tickName))
            ++ticks;
        return false;
    }
    int ticks = 0;
};

bool activityAfter(WindowSystemActivity::Clock::time_point since)
{
    return QTest::qWaitFor([&] { return WindowSystemActivity::last() > since; }, 5000);
}

}

// Requests wait for the window system only while the person at the screen is using it: their
// input to us and our own windows showing count; other clients' traffic does not.
TEST(WindowSystemActivityX11, OnlyTheUsersOwnInputAndOurWindowsCount)
{
    ASSERT_TRUE(X11Connection::isAvailable());
    WindowSystemActivity::last(); // the watch begins
    QWindow window;
    window.setGeometry(100, 100, 240, 160);
    X11HotKeyGrabber grabber;
    int pressed = 0;
    ASSERT_TRUE(grabber.grab(0x39 /* 9 */, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, [&] { ++pressed; }));

    struct Case { const char* what; std::function<void()> act; bool counts; };
    const std::initializer_list<Case> cases {
        { "another client sets a property on the root window twenty times",
            [] {
                TickCounter counter;
                const RootPropertyTicker ticker(10, 20);
                ASSERT_TRUE(QTest::qWaitFor([&] { return counter.ticks >= 20; }, 5000)) << counter.ticks;
            },
            false },
        { "a window of ours is mapped and exposed",
            [&] {
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            },
            true },
        { "a click on a window of ours",
            [&] {
                test::xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window.winId()),
                    QStringLiteral("40"), QStringLiteral("40"), QStringLiteral("click"), QStringLiteral("1") });
            },
            true },
        { "a hot key of ours",
            [&] {
                test::xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+super+9") });
                ASSERT_TRUE(QTest::qWaitFor([&] { return pressed > 0; }, 5000));
            },
            true },
    };
    for (const auto& [what, act, counts] : cases) {
        SCOPED_TRACE(what);
        QTest::qWait(200); // what came before has arrived
        const auto before = WindowSystemActivity::last();
        act();
        if (counts)
            EXPECT_TRUE(activityAfter(before));
        else
            EXPECT_EQ(WindowSystemActivity::last(), before);
    }
}

// Sequential requests that run on the GUI thread, while a panel-like client changes a root
// property every 20 ms: none is held back for the longest wait.
TEST(MCPRequestPacingX11, RequestsAreNotHeldBackByOtherClientsRootProperties)
{
    QTemporaryDir folder(QStringLiteral("/tmp/pxp-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    MCPServer server;
    server.route("gui", MCPServer::synchronousTool([](const Json&) { return Json { { "content", Json::array() } }; }));
    MCPBridge::socketURLOverride = folder.path() + QStringLiteral("/mcp.sock");
    MCPBridge bridge(server);
    bridge.start();
    ASSERT_TRUE(bridge.isListening());
    WindowSystemActivity::last();
    TickCounter counter;
    const RootPropertyTicker ticker(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.ticks >= 3; }, 5000));

    constexpr int requests = 10;
    test::SocketClient client(*MCPBridge::socketURLOverride);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < requests; ++i) {
        ASSERT_TRUE(client.write("{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(i)
            + ",\"method\":\"tools/call\",\"params\":{\"name\":\"gui\"}}\n"));
        const std::optional<Json> reply = client.readReply(10000);
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["id"], i);
    }
    // Each request held back would wait its whole longest wait: the ten together far longer.
    EXPECT_LT(timer.elapsed(), requests * MCPRequestTurns::longestWaitMs / 2) << counter.ticks << " ticks meanwhile";
    bridge.stop();
    MCPBridge::socketURLOverride.reset();
}
