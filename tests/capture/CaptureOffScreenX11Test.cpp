#include "capture/CaptureService.h"
#include "platform/X11Connection.h"
#include "support/AwaitCapture.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace pixoranda;

// A window that is not mapped (minimised, on another desktop) has no pixels: reading the screen
// at its place would give other windows' pixels under its name, so the capture refuses it.
TEST(CaptureOffScreen, AnUnmappedWindowIsRefusedNotReadOffTheScreen)
{
    xcb_connection_t* connection = X11Connection::connection();
    ASSERT_NE(connection, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 100, 100, 320, 200, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_flush(connection);

    WindowInfo info;
    info.id = window;
    info.pid = 1; // not ours
    info.bounds = Rect(100, 100, 320, 200);
    info.ownerName = QStringLiteral("zenity");
    info.title = QStringLiteral("Question");
    const CaptureService::Result result
        = test::awaitCapture([&](CaptureService::Completion done) { CaptureService().captureWindow(info, done); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), CaptureError::windowOffScreen);
    EXPECT_EQ(errorDescription(result.error()),
        QStringLiteral("That window isn't on screen (minimised or on another desktop). Show it, or try target \"screen\"."));

    xcb_destroy_window(connection, window);
    xcb_flush(connection);
}
