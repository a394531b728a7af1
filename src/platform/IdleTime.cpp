/*
 * Asks the X server's screen-saver extension how long the user has been idle, and waits for the
 * reply.
 */
#include "platform/IdleTime.h"

#include "platform/X11Connection.h"

#include <xcb/screensaver.h>

namespace pixoranda {

std::optional<double> secondsSinceLastInput()
{
    xcb_connection_t* connection = X11Connection::connection();
    if (!connection)
        return std::nullopt;
    const XcbReply<xcb_screensaver_query_info_reply_t> reply(xcb_screensaver_query_info_reply(
        connection, xcb_screensaver_query_info(connection, X11Connection::rootWindow()), nullptr));
    if (!reply)
        return std::nullopt;
    // The counter is in milliseconds: 1500 becomes 1.5.
    return reply->ms_since_user_input / 1000.0;
}

}
