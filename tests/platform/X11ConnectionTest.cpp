/*
 * Checks that with no X server behind Qt each accessor gives its empty value: false, a null
 * connection or none.
 */
#include "platform/X11Connection.h"

#include <gtest/gtest.h>

using namespace pixoranda;

TEST(X11Connection, IsUnavailableUnderTheOffscreenPlatform)
{
    EXPECT_FALSE(X11Connection::isAvailable());
    EXPECT_EQ(X11Connection::connection(), nullptr);
    EXPECT_EQ(X11Connection::rootWindow(), xcb_window_t(XCB_WINDOW_NONE));
    EXPECT_EQ(X11Connection::atom("_NET_ACTIVE_WINDOW"), xcb_atom_t(XCB_ATOM_NONE));
}
