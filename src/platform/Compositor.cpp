/*
 * Finds the number of the X screen the application works on, then asks the server whether that
 * screen's compositing selection has an owner.
 */
#include "platform/Compositor.h"

#include "platform/X11Connection.h"

#include <string>

namespace pixoranda::Compositor {

bool isRunning()
{
    xcb_connection_t* connection = X11Connection::connection();
    if (!connection)
        return false;
    // X numbers screens by their place in the setup's list: a root matched second gives 1, hence
    // `_NET_WM_CM_S1`.
    int screen = 0;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem > 0; xcb_screen_next(&roots), ++screen)
        if (roots.data->root == X11Connection::rootWindow())
            break;
    const xcb_atom_t selection = X11Connection::atom("_NET_WM_CM_S" + std::to_string(screen));
    if (selection == XCB_ATOM_NONE)
        return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}
