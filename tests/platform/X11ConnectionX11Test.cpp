/*
 * Compares what X11Connection reports with what Qt and the X server say themselves: the connection
 * with Qt's native interface, the root window with the server's window tree, and an atom with the
 * name the server keeps for it.
 */
#include "platform/X11Connection.h"

#include <QGuiApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(X11Connection, SharesQtsConnectionAndRootWindow)
{
    ASSERT_TRUE(X11Connection::isAvailable());
    xcb_connection_t* connection = X11Connection::connection();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection, qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection());

    // A Qt window's parent on an unmanaged display is the root we report.
    QWidget window;
    window.show();
    // This only queues the request; the reply call below waits for the server's answer.
    const auto tree = xcb_query_tree(connection, xcb_window_t(window.winId()));
    const XcbReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection, tree, nullptr));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->root, X11Connection::rootWindow());
}

TEST(X11Connection, InternsAtomsOnceAndAgreesWithTheServer)
{
    xcb_connection_t* connection = X11Connection::connection();
    ASSERT_NE(connection, nullptr);
    const xcb_atom_t first = X11Connection::atom("_PIXORANDA_TEST_ATOM");
    EXPECT_NE(first, xcb_atom_t(XCB_ATOM_NONE));
    EXPECT_EQ(X11Connection::atom("_PIXORANDA_TEST_ATOM"), first);
    EXPECT_NE(X11Connection::atom("_PIXORANDA_OTHER_ATOM"), first);

    const auto cookie = xcb_get_atom_name(connection, first);
    const XcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(connection, cookie, nullptr));
    ASSERT_TRUE(name);
    // The name in the reply has no terminating null, so its length must be passed.
    EXPECT_EQ(std::string(xcb_get_atom_name_name(name.get()), size_t(xcb_get_atom_name_name_length(name.get()))),
        "_PIXORANDA_TEST_ATOM");
    // The X protocol predefines WM_NAME, so its atom is the same on every server.
    EXPECT_EQ(X11Connection::atom("WM_NAME"), xcb_atom_t(XCB_ATOM_WM_NAME));
}
