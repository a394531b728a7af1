/*
 * Plays a system tray on a second X connection and checks that the icon takes the colour announced
 * there. The tray is a window that carries the colour property and owns the tray selection;
 * menuBarIconColor is asked before it exists, then under a light and a dark palette.
 */
#include "platform/MenuBarIcon.h"
#include "platform/X11Connection.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    // The 0 asks the server to create the atom if it is not there yet, so NONE is left for a
    // failed request.
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}

// A tray host that announces its colours (as GNOME's and Xfce's trays do) decides the icon's
// colour, whatever the application's theme.
TEST(MenuBarIconX11, TakesTheForegroundColourTheTrayAnnounces)
{
    EXPECT_EQ(menuBarIconColor(), QColor(Qt::black)); // no tray: the light theme's dark icon

    xcb_connection_t* tray = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(tray), 0);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(tray)).data;
    const xcb_window_t manager = xcb_generate_id(tray);
    xcb_create_window(tray, XCB_COPY_FROM_PARENT, manager, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    // Foreground, error, warning and success colours, 16 bits a component.
    const uint32_t colours[12] = { 0xffff, 0x8000, 0x0000, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    xcb_change_property(tray, XCB_PROP_MODE_REPLACE, manager, intern(tray, "_NET_SYSTEM_TRAY_COLORS"),
        XCB_ATOM_CARDINAL, 32, 12, colours);
    xcb_set_selection_owner(tray, manager, intern(tray, "_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
    // The server handles one client's requests in order, so once this reply is back the property
    // and the selection are in place. Without the round trip the check below could run before
    // them.
    free(xcb_get_input_focus_reply(tray, xcb_get_input_focus(tray), nullptr));

    const QColor expected = QColor::fromRgba64(0xffff, 0x8000, 0x0000);
    EXPECT_EQ(menuBarIconColor(), expected);
    // By the theme alone this dark window would turn the icon white, so an unchanged colour shows
    // that the tray wins.
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor(20, 20, 20));
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(dark);
    EXPECT_EQ(menuBarIconColor(), expected);
    const QImage image = menuBarIcon().pixmap(QSize(36, 36)).toImage();
    EXPECT_EQ(image.pixelColor(18, 5).rgb(), expected.rgb());
    QApplication::setPalette(saved);

    // Closing the connection destroys the window and gives up the selection, so no tray is left
    // for later tests.
    xcb_disconnect(tray);
}
